// The GUI objects both programs build their windows from, over Win32: dialogs,
// statics, push buttons, entry fields, fonts, text measuring and the one
// application event queue. Geometry has its origin at the lower left of the
// parent (the desktop for top-level windows), y growing upwards.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/value.h"

namespace gui {

using Vec = std::array<double, 2>;  // {x, y} or {width, height}

// --- event and key numbers ------------------------------------------------------

inline constexpr int kEvNone = 0;
inline constexpr int kEvKeyboard = 1048580;
inline constexpr int kEvSetFocus = 1048589;
inline constexpr int kEvActivate = 1048609;
inline constexpr int kEvClose = 1048632;

inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeySpace = 32;
inline constexpr int kKeyShiftTab = 131081;
inline constexpr int kKeyLeft = 65573;
inline constexpr int kKeyUp = 65574;
inline constexpr int kKeyRight = 65575;
inline constexpr int kKeyDown = 65576;
inline constexpr int kKeyInsert = 65581;
inline constexpr int kKeyAltH = 327752;

// --- colours --------------------------------------------------------------------

// A colour is an RGB value (0x00BBGGRR) or, when negative, a system colour code.
using Colour = int;
constexpr Colour rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }
inline constexpr Colour kSysButtonFace = -40;  // buttons' background
inline constexpr Colour kSysTrack = -53;       // progress track and raised title boxes
inline constexpr Colour kSysButtonText = -58;  // buttons' caption
inline constexpr Colour kSysWindow = -41;      // tree and path field of the chooser
inline constexpr Colour kSysEntryField = -47;  // entry fields' background
inline constexpr Colour kPaleYellow = rgb(208, 208, 167);
inline constexpr Colour kSalmon = rgb(255, 184, 160);
inline constexpr Colour kBlue = rgb(0, 0, 255);
inline constexpr Colour kMagenta = rgb(255, 0, 255);
inline constexpr Colour kDarkGrey = rgb(128, 128, 128);
// The RGB value a colour stands for on this system.
unsigned rgbOf(Colour c);

// --- fonts ----------------------------------------------------------------------

class Font {
 public:
  Font(std::string face, int points, bool bold = false, bool italic = false, int codePage = 238);
  ~Font();
  // "8.Arial": points, a dot, the face.
  static std::shared_ptr<Font> compound(std::string_view name);

  std::string face;
  int points;
  bool bold;
  bool italic;
  int codePage;
  int weightClass = 0;
  int height = 0;  // 0: the point size decides
  int width = 0;
  int widthClass = 0;

  // Takes the settings above into the system font.
  void configure();
  void* handle();  // HFONT, made on first use
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

 private:
  void* hfont_ = nullptr;
};
using FontPtr = std::shared_ptr<Font>;
FontPtr makeFont(std::string face, int points, bool bold = false, bool italic = false, int codePage = 238);

// A text's box relative to its starting point on the base line: left 0,
// bottom -descent, right the advance width, top the ascent.
struct TextBox {
  double left = 0, bottom = 0, right = 0, top = 0;
};
TextBox textBox(Font& font, std::string_view text852);

// --- windows --------------------------------------------------------------------

class Dialog;
struct DialogOptions;
struct Registry;

enum class Kind { Dialog, DrawingArea, Static, Button, Entry, Tree };
// SunkenLine: a horizontal separator; its height is 0 and it is painted
// as the system's two-pixel sunken line downwards from its position.
enum class StaticKind { Text, RaisedBox, GroupBox, Frame, Bitmap, SunkenLine };
enum class Align { Left, Center, Right };

class Window {
 public:
  virtual ~Window();
  Kind kind() const { return kind_; }
  int id() const { return id_; }
  Window* parent() const { return parent_; }
  const std::vector<Window*>& children() const { return children_; }
  void* hwnd() const { return hwnd_; }

  rt::Value cargo;
  bool tabStop = false;

  Vec position() const { return pos_; }
  Vec size() const { return size_; }
  void setPos(Vec p);
  void setSize(Vec s);
  void setPosAndSize(Vec p, Vec s);

  std::string caption() const { return caption_; }  // 852
  virtual void setCaption(std::string_view text852);

  FontPtr font() const { return font_; }
  void setFont(FontPtr f);

  std::optional<Colour> background() const { return bg_; }
  std::optional<Colour> foreground() const { return fg_; }
  void setBackground(Colour c);
  void setForeground(Colour c);
  void resetBackground();  // back to the system's own

  void show();
  void hide();
  bool visible() const;
  void enable();
  void disable();
  bool enabled() const;
  // Enabled, and so is every window it lies in.
  bool takesInput() const;
  void setFocus();
  bool hasFocus() const;
  // Suspends and resumes repainting (bulk changes).
  void lockUpdate();
  void unlockUpdate();
  void invalidate();
  void repaint();  // now, not at the next paint message

  // Destroys the window with its children; events still queued for them are dropped.
  void destroy();

  // Callbacks, run when the event or message is handled.
  std::function<void(int key)> onKeyboard;
  std::function<void()> onActivate;
  std::function<void()> onClose;
  std::function<void()> onFocusGained;
  std::function<void()> onFocusLost;
  std::function<void()> onMouseEnter;
  std::function<void()> onMouseLeave;

  // The default handling of one event: callbacks, then Tab moves the focus.
  virtual void handleEvent(int code, const rt::Value& p1, const rt::Value& p2);

  // The system's handle's parent for children of this window.
  virtual void* childHost() const { return hwnd_; }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

 protected:
  explicit Window(Kind k);
  void applyGeometry();
  double parentHeight() const;

 private:
  friend struct Registry;
  friend Dialog* createDialog(const DialogOptions&);
  Kind kind_;
  int id_ = 0;
  Window* parent_ = nullptr;
  std::vector<Window*> children_;
  void* hwnd_ = nullptr;
  Vec pos_{0, 0}, size_{0, 0};
  std::string caption_;
  FontPtr font_;
  std::optional<Colour> bg_, fg_;
};

class Static : public Window {
 public:
  Static() : Window(Kind::Static) {}
  StaticKind staticKind = StaticKind::Text;
  Align align = Align::Left;
  bool vcenter = false;
  bool transparent = false;
  int bitmap = 0;  // Bitmap kind: the resource shown, stretched to the static

  // The locked drawing surface: fills persist and are painted on every repaint.
  struct Fill {
    Vec from, to;  // corners, in pixels from the lower left, inclusive
    Colour colour;
  };
  void fillRect(Vec from, Vec to, Colour c);
  const std::vector<Fill>& fills() const { return fills_; }

 protected:
  explicit Static(Kind k) : Window(k) {}

 private:
  std::vector<Fill> fills_;
};

class PushButton : public Window {
 public:
  PushButton() : Window(Kind::Button) {}
  // Shows the icon resource, loaded at size, in place of the caption text;
  // 0 shows the caption again. A program without the icon shows nothing.
  void setImage(int iconResource, Vec size);
  int image() const { return image_; }

 private:
  int image_ = 0;
};

class Entry : public Window {
 public:
  Entry() : Window(Kind::Entry) {}
  std::string text() const;  // what the field holds now, 852
  void setText(std::string_view text852);
  int bufferLength() const { return bufferLength_; }
  void setBufferLength(int n);

 private:
  int bufferLength_ = 256;
};

struct DialogOptions {
  std::string title;  // 852
  Vec pos{0, 0}, size{300, 200};
  Window* owner = nullptr;  // nullptr: the desktop
  bool child = false;       // a child of owner's drawing area instead of a top-level window
  // With child: laid over the owner's drawing area as its sibling instead of
  // inside it, so it keeps taking input while that area is disabled (a
  // screen over a main window). Positions count from the owner's client area.
  bool overArea = false;
  bool sizeable = true;     // with a title bar: false gives a fixed border
  bool titleBar = true;
  bool sysMenu = true;
  bool taskList = true;
  bool minButton = false;
  bool maxButton = false;
  bool alwaysOnTop = false;
  bool border = true;
  int icon = 0;  // resource number, 0 for none
};

class Dialog : public Window {
 public:
  Dialog() : Window(Kind::Dialog) {}
  Window* drawingArea() const { return area_; }
  Window* owner() const { return owner_; }
  int icon() const { return icon_; }
  bool alwaysOnTop() const { return onTop_; }
  void setCaption(std::string_view text852) override;
  void setMinSize(Vec s) { minSize_ = s; }
  void setMaxSize(Vec s) { maxSize_ = s; }
  std::optional<Vec> minSize() const { return minSize_; }
  std::optional<Vec> maxSize() const { return maxSize_; }
  std::function<void(Vec oldSize, Vec newSize)> onResize;
  void* childHost() const override;
  void handleEvent(int code, const rt::Value& p1, const rt::Value& p2) override;

 private:
  friend Dialog* createDialog(const DialogOptions&);
  friend struct Registry;
  Window* area_ = nullptr;
  Window* owner_ = nullptr;
  int icon_ = 0;
  bool onTop_ = false;
  std::optional<Vec> minSize_, maxSize_;
  Vec lastSize_{0, 0};
};

Dialog* createDialog(const DialogOptions& o);
Static* createStatic(Window* parent, StaticKind kind, Vec pos, Vec size, std::string_view caption852 = {});
PushButton* createButton(Window* parent, Vec pos, Vec size, std::string_view caption852, FontPtr font = nullptr);
Entry* createEntry(Window* parent, Vec pos, Vec size, int bufferLength, FontPtr font = nullptr);

// --- tree view ------------------------------------------------------------------

class TreeView;

struct TreeNode {
  std::string caption;  // 852
  std::string data;     // the program's value of the node (the chooser: its path)
  rt::Value cargo;
  std::array<int, 3> images{0, 0, 0};  // icon resources: normal, marked, expanded
  TreeNode* parent = nullptr;
  std::vector<std::unique_ptr<TreeNode>> children;
  void* item = nullptr;  // HTREEITEM; nullptr for the root
  TreeView* tree = nullptr;
  bool expanded() const;
  std::vector<TreeNode*> childList() const;
};

class TreeView : public Window {
 public:
  TreeView();
  ~TreeView() override;
  TreeNode* root() { return &root_; }
  // Adds a node after the existing children of parent.
  TreeNode* addItem(TreeNode* parent, std::string_view caption852, std::string data, std::array<int, 3> images);
  void removeItem(TreeNode* node);
  void setNodeCaption(TreeNode* node, std::string_view caption852);
  void expand(TreeNode* node, bool open);
  void select(TreeNode* node);  // raises the marked callback, as the system does
  TreeNode* selected() const;
  // The node at a position of the tree (from its lower left), or nullptr.
  TreeNode* nodeAt(Vec pos) const;
  // The middle of a node's caption, as a position nodeAt finds.
  Vec itemPos(const TreeNode* node) const;

  std::function<void(TreeNode*)> onItemExpanded;  // before the node opens
  std::function<void(TreeNode*)> onItemMarked;    // the selection moved to the node
  std::function<void(TreeNode*)> onItemSelected;  // double click or Enter
  std::function<void(Vec pos)> onRightDown;       // position from the tree's lower left

  // Enter selects the marked node; arrows and the like work the tree.
  void handleEvent(int code, const rt::Value& p1, const rt::Value& p2) override;

 private:
  friend TreeView* createTree(Window*, Vec, Vec);
  TreeNode root_;
};

TreeView* createTree(Window* parent, Vec pos, Vec size);

// --- pop-up menu ---------------------------------------------------------------

struct MenuItem {
  std::string caption;  // "~" marks the hot key; empty with separator
  std::function<void()> action;
  bool separator = false;
};

struct Menu {
  std::vector<MenuItem> items;
  int defaultItem = 1;
  void addItem(std::string_view caption852, std::function<void()> action) {
    items.push_back({std::string(caption852), std::move(action)});
  }
  void addSeparator() { items.push_back({"", nullptr, true}); }
  void setItem(int pos1, std::string_view caption852, std::function<void()> action) {
    items[static_cast<std::size_t>(pos1 - 1)] = {std::string(caption852), std::move(action)};
  }
};

// Who picks an item of a pop-up menu: the system, or a script in tests.
class MenuChooser {
 public:
  virtual ~MenuChooser() = default;
  // The 1-based item chosen, 0 for none.
  virtual int choose(const Menu& menu, Window* owner, Vec pos) = 0;
};
MenuChooser* setMenuChooser(MenuChooser* c);  // nullptr: the system's; returns the previous

class ScriptedMenuChooser : public MenuChooser {
 public:
  void answer(int item) { answers_.push_back(item); }
  int choose(const Menu& menu, Window* owner, Vec pos) override;
  // The captions of every menu shown.
  std::vector<std::vector<std::string>> shown;

 private:
  std::vector<int> answers_;
  std::size_t next_ = 0;
};

// Pops the menu up over owner at pos (from its lower left), runs the chosen
// item's action and returns the item's number (0: none).
int popupMenu(const Menu& menu, Window* owner, Vec pos);

// The object of a live window, or nullptr once destroyed.
Window* findWindow(int id);
bool alive(const Window* w);
// Live top-level dialogs, oldest first.
std::vector<Dialog*> dialogs();
// The window that has the input focus, if it is one of ours.
Window* focusWindow();
// The colour a static's text is drawn in: its own foreground, else that of
// the nearest window it lies in, else the system's button text.
Colour textColour(const Window* w);
// The drawing area's size of a window (the client area; for others their size).
Vec areaSize(const Window* w);
Vec desktopSize();
// Where a window stands on the desktop, from its lower left: a top-level
// window's position, a child's position turned into desktop pixels.
Vec desktopPosition(const Window* w);

// The program's application window (set by the program's start).
void setAppWindow(Window* w);
Window* appWindow();

// --- the event queue ------------------------------------------------------------

struct Event {
  int code = kEvNone;
  rt::Value p1, p2;
  Window* target = nullptr;
};

// The next event, waiting up to timeoutMs (nullopt: without limit) through
// the clock. Paint and other internal messages are served inside.
std::optional<Event> nextEvent(std::optional<std::int64_t> timeoutMs);
void postEvent(int code, rt::Value p1, rt::Value p2, Window* target);
// Hands the event to its window's handler (nothing for a destroyed window).
void dispatch(const Event& e);
std::size_t pendingEvents();
void clearEvents();

// Tests: runs whenever the queue is empty before a wait; may post events.
void setIdleHook(std::function<void()> hook);

}  // namespace gui
