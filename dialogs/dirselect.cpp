// NRVDIRSELECT: the folder chooser of qorsetup. A tree of the drives and
// their folders, read lazily one level ahead, a path field and OK; a pop-up
// menu and Insert create, rename and delete folders. The dialog can be kept
// hidden between calls with its tree as the user left it.
#include <algorithm>
#include <memory>

#include "dialogs/dialogs.h"
#include "dialogs/internal.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "storage/storage.h"

using namespace rt::literals;

namespace {

// The three images of a folder's tree item; a drive passes its one icon three times instead.
constexpr std::array<int, 3> kFolderImages{2105, 2106, 2106};

// rt::substr counts from 1: "C:\" leaves ":\" and is a root, "C:\DANE\" leaves ":\DANE\" and is
// not.
bool isDriveRoot(const std::string& path) { return rt::substr(path, 2) == ":\\"; }
// The letter of the current folder, or C when that folder is empty.
std::string currentDrive() { return std::string(1, rt::currentFolder().empty() ? 'C' : rt::currentFolder()[0]); }
// True once the node's sub-folders have been read into the tree. The flag says nothing about
// whether there are any.
bool readFlag(const gui::TreeNode* n) { return n->cargo.logical(); }

class NRV_DIR;
void NEW_SIZE(NRV_DIR* oDlg, gui::Vec aOld, gui::Vec aNew);
void CHECK_MENU(NRV_DIR* o, gui::Menu& oMenu, gui::Vec aPos);
bool KAT_JEST_OK(const std::string& cName, gui::TreeNode* oNode, bool lNew);
void ZMIANA_NAZWY(gui::TreeNode* oNode, const std::string& cOld, const std::string& cNew);

// The first width of the run, for the proportional buttons of NEW_SIZE.
std::optional<double> g_firstWidth;

// Holds the chooser's dialog and keeps the tree in step with the disk. init builds the windows,
// create hooks up the handlers and loads the drives, and StartDir walks to the first folder; they
// must run in that order. The handlers do not return a choice: they store a path and a done flag
// in the dialog's cargo, which NRVDIRSELECT's loop checks after each event. A tree node's data is
// its full 852 path ending in a backslash, and its cargo tells whether its sub-folders have been
// read.
class NRV_DIR {
 public:
  gui::Dialog* dlg = nullptr;
  gui::TreeView* ds = nullptr;
  gui::Entry* Edt_Path = nullptr;
  gui::PushButton* pb_Ok = nullptr;
  gui::PushButton* pb_Esc = nullptr;
  gui::Menu oMenu;

  // The owner may have destroyed the dialog already, hence the check. The handlers hold this
  // object's address, so the dialog must not outlive it.
  ~NRV_DIR() {
    if (gui::alive(dlg)) dlg->destroy();
  }

  // An empty path with done set means cancelled; done not set keeps the dialog open.
  void setCargo(std::string path, bool done) { dlg->cargo = rt::Array{rt::Value(std::move(path)), done}; }
  bool done() const { return dlg->cargo.isArray() && dlg->cargo.array()[1].logical(); }
  std::string result() const { return dlg->cargo.isArray() ? dlg->cargo.array()[0].text() : ""; }
  // Must be asked again after anything that ran an event loop, since the dialog can vanish
  // meanwhile. alive comes first because dlg may not be followed before it has said yes.
  bool usable() const { return gui::alive(dlg) && dlg->hwnd(); }

  NRV_DIR& init(gui::Window* oWin) {
    if (!oWin) oWin = gui::appWindow();
    owner_ = oWin;
    auto buttonFont = gui::makeFont("Arial", 10, true, false, 238);
    // With neither a parent nor an application window the dialog is placed on the desktop itself.
    gui::Vec op = oWin ? gui::desktopPosition(oWin) : gui::Vec{0, 0};
    gui::Vec os = oWin ? oWin->size() : gui::desktopSize();
    // At most 322 high, and 24 less than a low owner: an owner of 300 gives 276. Since y counts
    // from the bottom, the position below puts the dialog's top edge 12 under the owner's.
    double H = std::min(322.0, os[1] - 24), W = 236;
    gui::DialogOptions o;
    o.title = "Wybierz katalog";
    o.owner = oWin;
    o.pos = {op[0] + 12, op[1] + os[1] - H - 12};
    o.size = {W, H};
    o.alwaysOnTop = true;
    o.icon = 2107;
    dlg = gui::createDialog(o);
    dlg->drawingArea()->setFont(gui::Font::compound("8.Arial"));
    // Records a cancel only; the loop in NRVDIRSELECT sees it and hides the dialog.
    dlg->onClose = [this] { setCargo("", true); };
    gui::Window* area = dlg->drawingArea();
    ds = gui::createTree(area, {12, 84}, {W - 24, 100});
    ds->tabStop = true;
    ds->setBackground(gui::kSysWindow);
    Edt_Path = gui::createEntry(area, {12, 48}, {W - 24, 24}, 256);
    Edt_Path->tabStop = true;
    Edt_Path->setBackground(gui::kSysWindow);
    pb_Ok = gui::createButton(area, {12, 12}, {96, 24}, "OK", buttonFont);
    pb_Ok->tabStop = true;
    pb_Ok->onActivate = [this] { check_kat(owner_); };
    pb_Esc = gui::createButton(area, {120, 12}, {96, 24}, "Rezygnuję"_852, buttonFont);
    pb_Esc->tabStop = true;
    pb_Esc->onActivate = [this] { setCargo("", true); };
    setCargo("", false);
    return *this;
  }

  void create() {
    dlg->setFocus();
    gui::Vec a = gui::areaSize(dlg);
    pb_Ok->setPosAndSize({12, 12}, {96, 24});
    pb_Esc->setPosAndSize({120, 12}, {96, 24});
    Edt_Path->setPosAndSize({12, 48}, {a[0] - 24, 24});
    ds->setPosAndSize({12, 84}, {a[0] - 24, a[1] - 96});
    // Reads the children of the opened node's children, so that each newly visible folder already
    // knows whether it can be opened.
    ds->onItemExpanded = [this](gui::TreeNode* n) {
      getDownTree(n);
      ds->expand(n, true);
      ds->invalidate();
    };
    ds->onItemSelected = [this](gui::TreeNode* n) { selectAction(n); };
    // Marking reads just this node's own level and leaves it closed, unlike selecting, which opens
    // it.
    ds->onItemMarked = [this](gui::TreeNode* n) {
      getTree(n);
      pathUpdate(n);
    };
    ds->onRightDown = [this](gui::Vec pos) {
      CHECK_MENU(this, oMenu, pos);
      gui::popupMenu(oMenu, ds, pos);
    };
    oMenu = gui::Menu{};
    oMenu.addItem("~Wybierz", [this] { check_kat(owner_); });
    // Must stay the second item: CHECK_MENU replaces it by that number.
    oMenu.addItem("~Rozwiń"_852, [this] { expandAction(ds->selected()); });
    oMenu.addSeparator();
    oMenu.addItem("~Utwórz nowy"_852, [this] { NodeEdit(true); });
    oMenu.addItem("~Zmień nazwę"_852, [this] { NodeEdit(false); });
    oMenu.addItem("~Skasuj", [this] { NodeDelete(); });
    dlg->setMinSize(dlg->size());
    dlg->onResize = [this](gui::Vec o, gui::Vec n) { NEW_SIZE(this, o, n); };
    ds->lockUpdate();
    for (const auto& [root, icon] : getDriveLeter()) ds->addItem(nullptr, root, root, {icon, icon, icon});
    // Each drive needs its flag before getTree may look at it. Reading the first level here gives
    // every drive its folders before anyone opens it.
    for (gui::TreeNode* drive : ds->root()->childList()) {
      drive->cargo = false;
      getTree(drive);
    }
    ds->unlockUpdate();
    ds->setFocus();
  }

  std::vector<std::pair<std::string, int>> getDriveLeter() {
    std::vector<std::pair<std::string, int>> out;
    // The image number follows from the drive type: type 3 gives 2102.
    for (const std::string& root : dialogs::chooser::driveRoots(rt::logicalDriveStrings(200)))
      out.emplace_back(root, 2099 + rt::driveType(root));
    return out;
  }

  NRV_DIR& getTree(gui::TreeNode* oNode) {
    // Makes repeated calls harmless; a second reading would add every sub-folder again.
    if (readFlag(oNode)) return *this;
    // The tree holds 852 paths; the file system takes 1250.
    std::vector<rt::DirEntry> entries = rt::directory(rt::oemToAnsi(oNode->data) + "*.*", "D");
    // Files are dropped, and "." and ".." too, since they would lead the tree back into itself or
    // its parent.
    std::erase_if(entries, [](const rt::DirEntry& e) { return !e.isFolder() || e.name == "." || e.name == ".."; });
    // Sorted without regard to case while the names are still in 1250; names that differ only in
    // case keep the order of the listing.
    std::stable_sort(entries.begin(), entries.end(), [](const rt::DirEntry& a, const rt::DirEntry& b) {
      return rt::collate(rt::upper(a.name), rt::upper(b.name)) < 0;
    });
    for (const rt::DirEntry& e : entries) {
      std::string name = rt::ansiToOem(e.name);
      ds->addItem(oNode, name, oNode->data + name + "\\", kFolderImages)->cargo = false;
    }
    // Set even when nothing was found, so an empty folder is not listed again until reread clears
    // the flag.
    oNode->cargo = true;
    for (gui::TreeNode* c : oNode->childList()) c->cargo = false;
    return *this;
  }

  // Leaves the node and its direct children read. Whatever was read before costs nothing, as
  // getTree returns at once for it.
  NRV_DIR& getDownTree(gui::TreeNode* oNode) {
    ds->lockUpdate();
    if (!readFlag(oNode)) getTree(oNode);
    for (gui::TreeNode* c : oNode->childList()) getTree(c);
    ds->unlockUpdate();
    return *this;
  }

  void expandAction(gui::TreeNode* n) {
    if (!n) return;
    getDownTree(n);
    ds->expand(n, true);
    ds->invalidate();
  }

  void selectAction(gui::TreeNode* n) {
    expandAction(n);
    if (n) pathUpdate(n);
  }

  void pathUpdate(gui::TreeNode* n) {
    // A path that differs only in case stays as the user typed it.
    if (rt::upper(n->data) != rt::upper(Edt_Path->text())) Edt_Path->setText(n->data);
  }

  // Takes the path from the entry field, not from the tree, so a typed folder counts too. Only
  // accept sets the done flag; each refusal clears it and the dialog stays open for another try.
  bool check_kat(gui::Window* oWin) {
    std::string path = rt::allTrim(Edt_Path->text());
    if (path.empty()) {
      ALARM(oWin, "3", "Uwaga!", "Nie wybrano żadanego katalogu!"_852);
      setCargo("", false);
      return false;
    }
    if (path.back() != '\\') path += '\\';
    std::string test = rt::oemToAnsi(path.substr(0, path.size() - 1));
    auto accept = [&] {
      Edt_Path->setText(path);
      setCargo(path, true);
      return true;
    };
    if (rt::folderExists(test)) return accept();
    // Only button 1 goes on to create the folder; the other button and Esc (0) both return to the
    // dialog.
    if (ALARM(oWin, "5", "Uwaga!", "Wprowadzony katalog nie istnieje!;Czy mam go utworzyć?"_852) != 1) {
      setCargo("", false);
      return false;
    }
    // Creates level by level: "C:\A\B\" tries "C:", "C:\A" and "C:\A\B". The single results are
    // ignored because the levels that exist already cannot be made again; the folderExists check
    // afterwards decides.
    for (std::size_t i = path.find('\\'); i != std::string::npos; i = path.find('\\', i + 1))
      rt::makeFolder(rt::oemToAnsi(path.substr(0, i)));
    if (rt::folderExists(test)) return accept();
    ALARM(oWin, "3", "Błąd!"_852, std::string("Nie da się utworzyć katalogu o nazwie:;*"_852) + path + "*");
    setCargo("", false);
    return false;
  }

  // Goes down one level per pass. For "C:\DANE\ROK\" it looks for "C:\" among the drives, then
  // "C:\DANE\" below it, then the whole path. When a level is missing it stops, and the deepest
  // folder found stays selected.
  NRV_DIR& StartDir(const std::string& cDirArg) {
    std::string cDir = rt::upper(cDirArg);
    gui::TreeNode* node = ds->root();
    std::string path = cDir.size() >= 2 && cDir[1] == ':' ? cDir.substr(0, 2) + "\\" : currentDrive() + ":\\";
    std::string rest = rt::substr(cDir, 4);
    bool reached = false;
    for (;;) {
      if (!FindDir(path, node)) break;
      if (path == cDir) {
        reached = true;
        break;
      }
      // FindDir has just selected the match, so the selection is the node to search next.
      node = ds->selected();
      if (!node) break;
      std::size_t slash = rest.find('\\');
      if (slash != std::string::npos) {
        path += rest.substr(0, slash + 1);
        rest.erase(0, slash + 1);
      } else {
        path += rest;
        rest.clear();
      }
      // The next pass searches this node's children, so they must be in the tree by then.
      getTree(node);
    }
    if (reached)
      if (gui::TreeNode* s = ds->selected()) getTree(s);
    return *this;
  }

  // Looks at direct children only and ignores case. Selecting the match is part of the job:
  // StartDir reads it back from the tree.
  bool FindDir(const std::string& cPath, gui::TreeNode* oNode) {
    for (gui::TreeNode* c : oNode->childList())
      if (rt::upper(c->data) == rt::upper(cPath)) {
        ds->select(c);
        return true;
      }
    return false;
  }

  // The disk is changed by KAT_JEST_OK while the entry checks the name. When a name that is not
  // blank comes back, the folder already exists or is already renamed, and only the tree has to
  // follow.
  NRV_DIR& NodeEdit(bool lNew) {
    gui::TreeNode* node = ds->selected();
    if (!node) return *this;
    if (lNew) {
      std::string name = NRV_EDTSTR({"NowyKatalog", 100}, "Nowy katalog", "Wprowadź nazwę dla nowego katalogu"_852,
                                    [node](const std::string& n) { return KAT_JEST_OK(n, node, true); });
      if (!usable()) return *this;  // closed while the entry was open
      // Blanks come back unchecked: no folder was made for them.
      if (!rt::isBlank(name)) ds->addItem(node, name, node->data + name + "\\", kFolderImages)->cargo = false;
      ds->setFocus();
      return *this;
    }
    std::string oldPath = node->data;
    // A drive cannot be renamed; a short tone is the only answer.
    if (isDriveRoot(oldPath) || !node->parent || node->parent == ds->root()) {
      rt::tone(500, 1);
      return *this;
    }
    std::string name = NRV_EDTSTR({node->caption, 100}, "Zmiana nazwy", "Wprowadź nową nazwę dla katalogu"_852,
                                  [node](const std::string& n) { return KAT_JEST_OK(n, node, false); });
    if (!usable()) return *this;
    if (rt::isBlank(name)) {
      ds->setFocus();
      return *this;
    }
    std::string newPath = node->parent->data + name + "\\";
    Edt_Path->setText(newPath);
    ds->setNodeCaption(node, name);
    node->data = newPath;
    dlg->disable();
    // Every node below carries its full path, so a rename has to reach all those already read. The
    // dialog takes no input meanwhile.
    for (gui::TreeNode* c : node->childList()) ZMIANA_NAZWY(c, oldPath, newPath);
    dlg->enable();
    ds->setFocus();
    return *this;
  }

  NRV_DIR& NodeDelete() {
    gui::TreeNode* node = ds->selected();
    if (!node) return *this;
    // Fetched now because node is removed from the tree before the selection moves to its parent.
    gui::TreeNode* parent = node->parent;
    std::string caption = node->caption, path = node->data;
    if (isDriveRoot(path) || parent == ds->root()) {
      ALARM(nullptr, "3", "Uwaga!", "Skasowanie zawartości całego dysku; nie jest możliwe!"_852);
      ds->setFocus();
      return *this;
    }
    int answer = ALARM(nullptr, "5", "Kasowanie katalogu",
                       std::string("Potwierdź zamiar skasowania katalogu;"_852) + caption +
                           std::string(";oraz wszystkich podkatalogów wraz z plikami?"_852),
                       {"Potwierdzam", "Rezygnuje"});
    // The question waits in an event loop of its own, in which the dialog may have been destroyed;
    // the tree must not be touched before this check.
    if (!usable()) return *this;
    ds->setFocus();
    if (answer != 1) return *this;
    dialogs::chooser::deleteFolderTree(path);
    // What could not be removed stays on disk, and so stays in the tree: the
    // node with the sub-folders that are left.
    if (rt::folderExists(rt::oemToAnsi(path.substr(0, path.size() - 1)))) return reread(node);
    ds->lockUpdate();
    ds->removeItem(node);
    ds->select(parent);
    ds->unlockUpdate();
    return *this;
  }

  gui::Window* owner() const { return owner_; }

 private:
  // Reads a node's sub-folders anew, one level ahead as getDownTree does; an
  // open node stays open.
  NRV_DIR& reread(gui::TreeNode* node) {
    // Noted before the children are removed, as it decides below whether the node is opened again.
    const bool open = node->expanded();
    ds->lockUpdate();
    for (gui::TreeNode* c : node->childList()) ds->removeItem(c);
    // Without this getTree would take the node for read and leave it empty.
    node->cargo = false;
    getTree(node);
    for (gui::TreeNode* c : node->childList()) getTree(c);
    if (open) ds->expand(node, true);
    ds->unlockUpdate();
    return *this;
  }

  gui::Window* owner_ = nullptr;
};

// Keeps the buttons' centres in proportion to the width, each button being 96 wide. At the first
// width r is 1 and they stand at 12 and 120; at twice that width, at 72 and 288. Measuring against
// the first width instead of the previous one keeps rounding from adding up.
void NEW_SIZE(NRV_DIR* oDlg, gui::Vec aOld, gui::Vec aNew) {
  if (!g_firstWidth) g_firstWidth = aOld[0];
  double r = aNew[0] / *g_firstWidth;
  oDlg->ds->setSize({aNew[0] - 32, aNew[1] - 130});
  oDlg->Edt_Path->setSize({aNew[0] - 32, 24});
  oDlg->pb_Ok->setPos({60 * r - 48, 12});
  oDlg->pb_Esc->setPos({168 * r - 48, 12});
}

void CHECK_MENU(NRV_DIR* o, gui::Menu& oMenu, gui::Vec aPos) {
  gui::TreeNode* node = o->ds->nodeAt(aPos);
  if (node) {
    // The menu's actions work on the selected node, so the one under the mouse has to become
    // selected before the menu opens.
    o->ds->select(node);
    o->selectAction(node);
  } else {
    node = o->ds->selected();  // nowhere: the menu acts on the selected node
  }
  // Item 2 is made anew every time: a node of an earlier pop-up may be gone.
  if (node && node->expanded())
    oMenu.setItem(2, "~Zwiń"_852, [o] {
      // Asks for the selection when the item is clicked instead of holding on to a node pointer.
      if (gui::TreeNode* n = o->ds->selected()) o->ds->expand(n, false);
    });
  else
    oMenu.setItem(2, "~Rozwiń"_852, [o] { o->expandAction(o->ds->selected()); });
}

// A name must stay one folder below the node: no separators, no device or
// wildcard characters, no "." or "..", nothing the system would cut off.
bool plainFolderName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("\\/:*?\"<>|") != std::string::npos) return false;
  // The cast matters for 852 letters: as negative chars they would count as control characters and
  // be refused.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32) return false;
  return name.back() != ' ' && name.back() != '.';
}

// More than a check: it creates or renames the folder on disk and reports whether that worked.
// NodeEdit passes it to the text entry as the test of the typed name.
bool KAT_JEST_OK(const std::string& cName, gui::TreeNode* oNode, bool lNew) {
  if (!plainFolderName(cName)) return false;
  if (lNew) return rt::makeFolder(rt::oemToAnsi(oNode->data + cName));
  // The stored path ends in a backslash, which is cut off to name the folder itself.
  std::string from = oNode->data.substr(0, oNode->data.size() - 1);
  return rt::fileRename(rt::oemToAnsi(from), rt::oemToAnsi(oNode->parent->data + cName)) == 0;
}

// Puts the new beginning into the path of the node and of everything below it: with "C:\A\"
// renamed to "C:\B\", "C:\A\X\" becomes "C:\B\X\".
void ZMIANA_NAZWY(gui::TreeNode* oNode, const std::string& cOld, const std::string& cNew) {
  oNode->data = rt::strTran(oNode->data, cOld, cNew);
  for (gui::TreeNode* c : oNode->childList()) ZMIANA_NAZWY(c, cOld, cNew);
}

// The kept dialog and the last choice live for the run.
// Shared: a call keeps its dialog's object while a handler it serves closes
// the kept dialog ("CLOSE" from a screen that ends).
std::shared_ptr<NRV_DIR> g_kept;
// Set by a real choice only, so a cancel keeps the earlier one. It is the starting folder when the
// caller names none.
std::optional<std::string> g_last;

}  // namespace

namespace dialogs::chooser {

// Splits a list of NUL-terminated roots: "A:\", NUL, "C:\", NUL, NUL gives two entries. An empty
// string ends the list, and a last piece without its NUL is left out.
std::vector<std::string> driveRoots(std::string buf) {
  std::vector<std::string> roots;
  for (std::size_t nul = buf.find('\0'); nul != std::string::npos && nul > 0; nul = buf.find('\0')) {
    roots.push_back(buf.substr(0, nul));
    buf.erase(0, nul + 1);
  }
  return roots;
}

void deleteFolderTree(const std::string& cDir) {
  // Only a path in the tree's own form, ending in a backslash, is deleted; anything else is
  // ignored.
  if (cDir.empty() || cDir.back() != '\\') return;
  DEL_ALL_DIR(rt::oemToAnsi(cDir));
}

}  // namespace dialogs::chooser

// Shows the chooser and runs its event loop until a folder is accepted, the choice is cancelled or
// the dialog disappears. By default the dialog is destroyed afterwards; with lDestroy false it is
// only hidden, and the next call shows the same tree again.
std::string NRVDIRSELECT(const dialogs::OptionalText& cDirArg, std::optional<bool> lDestroyArg, gui::Window* oParent) {
  if (cDirArg.given() && cDirArg.value() == "CLOSE") {
    if (g_kept && gui::alive(g_kept->dlg)) g_kept->dlg->destroy();
    g_kept.reset();
    return "";
  }
  gui::Window* owner = oParent ? oParent : gui::appWindow();
  bool lDestroy = lDestroyArg.value_or(true);
  std::string cDir;
  if (!cDirArg.given()) {
    cDir = g_last ? *g_last : currentDrive() + ":\\";
  } else if (rt::isBlank(cDirArg.value())) {
    cDir = currentDrive() + ":\\";
  } else {
    cDir = cDirArg.value();
    if (cDir.back() != '\\') cDir += '\\';
  }
  if (g_kept && !g_kept->usable()) g_kept.reset();  // its owner took it along
  if (!g_kept) {
    g_kept = std::make_shared<NRV_DIR>();
    g_kept->init(owner).create();
    g_kept->StartDir(cDir);
  } else if (!g_last || cDir != *g_last) {
    // Reached only when another folder than the last choice is wanted; otherwise the kept tree
    // stays just as the user left it.
    g_kept->StartDir(cDir);
  }
  std::shared_ptr<NRV_DIR> self = g_kept;
  NRV_DIR& d = *self;
  // A kept dialog still carries the done flag of its previous call, which would end the loop after
  // the first event.
  d.setCargo("", false);
  d.dlg->show();
  d.ds->setFocus();
  for (;;) {
    auto e = gui::nextEvent(std::nullopt);
    if (!d.usable()) break;  // closed under us, or taken along by its owner: a cancel
    if (!e) continue;
    // Enter and Esc work the two buttons wherever the focus is, by posting an activation. The key
    // itself is still dispatched to its target below.
    if (e->code == gui::kEvKeyboard) {
      switch (static_cast<int>(e->p1.num())) {
        case gui::kKeyEnter: gui::postEvent(gui::kEvActivate, {}, {}, d.pb_Ok); break;
        case gui::kKeyEsc: gui::postEvent(gui::kEvActivate, {}, {}, d.pb_Esc); break;
        case gui::kKeyInsert: d.NodeEdit(true); break;
        case gui::kKeySpace: {
          gui::TreeNode* n = d.ds->selected();
          // Space opens or closes the selected folder by sending the tree the arrow key that does
          // so.
          int key = n && n->expanded() ? gui::kKeyLeft : gui::kKeyRight;
          d.ds->setFocus();
          gui::postEvent(gui::kEvKeyboard, key, {}, d.ds);
          break;
        }
      }
    }
    if (e->target) gui::dispatch(*e);
    if (!d.usable() || d.done()) break;
  }
  if (!d.usable()) {
    // A handler may have dropped or replaced the kept dialog during the loop, so it is released
    // only if it is still the one this call served.
    if (g_kept == self) g_kept.reset();
    return "";
  }
  std::string result = d.result();
  if (!result.empty()) g_last = result;
  d.dlg->hide();
  // self still holds the object here; the dialog is destroyed when this call returns and lets go
  // of it.
  if (lDestroy && g_kept == self) g_kept.reset();
  return result;
}
