// Helpers the dialog toolkit's windows share; not for callers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/gui.h"

namespace dialogs::detail {

// {widest line, sum of line heights} of a text whose lines ";" separates,
// trimmed first; a text that does not end in ";" gets one for measuring.
gui::Vec measureLines(gui::Font& font, std::string_view text852);

// Every ";" as a carriage return: how the panels show a message.
std::string linesAsBreaks(std::string_view text852);

// Where a window goes over another: its owner's position and size.
struct Placement {
  gui::Vec pos{0, 0}, size{0, 0};
  gui::Window* owner = nullptr;
};
// Over w; over the application window when w is null; over the desktop when neither exists.
Placement over(gui::Window* w);

// The keys of the message window's and the text entry's buttons: Esc asks
// the parent to close, Enter presses, Right and Down move the focus forwards,
// Left and Up backwards.
void buttonKeys(int kl, gui::Window* oButton);

}  // namespace dialogs::detail

namespace dialogs::chooser {

// The chooser's folder-tree delete: cDir (852, ending in "\") with
// everything in it, hidden, system and read-only entries included, through
// the toolkit's DEL_ALL_DIR: a drive or share root (also one a ".." reaches)
// is refused, links and junctions are removed, never followed. Reports nothing.
void deleteFolderTree(const std::string& cDir);

// The roots in a drive-strings buffer: up to the empty entry, or the end
// when the buffer holds no NUL at all.
std::vector<std::string> driveRoots(std::string buf);

}  // namespace dialogs::chooser
