// The tree view over the system's tree control. Nodes live in the object;
// each system item carries its node in its parameter.
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <map>

#include "platform/gui/internal.h"
#include "platform/rt/text.h"

namespace gui {

namespace {

// Keeps a tree of nodes in step with the items of the system's tree control. Changes go to the
// node and, when there is a system window, to its item as well; the item's parameter leads back
// from a notification or a hit test to the node. Notifications from the control are turned into
// the tree's callbacks, and keys arrive through the event handler. Positions given to and taken
// from callers count from the bottom of the client area, so they are flipped against its height.
HWND H(const TreeView* t) { return static_cast<HWND>(t->hwnd()); }

// The program's own expansion raises no callback (some systems notify it, some not).
bool g_programExpand = false;

// Image indices by icon resource; icons missing from the program give none.
int imageIndex(TreeView* t, int icon) {
  static std::map<int, int> indices;
  HWND h = H(t);
  HIMAGELIST list = TreeView_GetImageList(h, TVSIL_NORMAL);
  if (!list) {
    list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 8, 8);
    TreeView_SetImageList(h, list, TVSIL_NORMAL);
    indices.clear();
  }
  auto it = indices.find(icon);
  if (it != indices.end()) return it->second;
  HICON i = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(icon), IMAGE_ICON, 16, 16, 0));
  // The image list keeps its own copy, so the icon can be destroyed at once. A missing icon is
  // remembered as -1 and not looked for again.
  int index = i ? ImageList_AddIcon(list, i) : -1;
  if (i) DestroyIcon(i);
  indices[icon] = index;
  return index;
}

// Gives null for no item or when the control does not know it, so callers can pass a selection or
// hit result straight in.
TreeNode* nodeOf(HTREEITEM item, HWND h) {
  if (!item) return nullptr;
  TVITEMW tv{};
  tv.mask = TVIF_PARAM;
  tv.hItem = item;
  if (!TreeView_GetItem(h, &tv)) return nullptr;
  return reinterpret_cast<TreeNode*>(tv.lParam);
}

// An open node shows its expanded image, a closed one its normal image; the
// system shows the marked image over either while the node is selected.
void showOpenState(TreeView* t, TreeNode* n) {
  HWND h = H(t);
  if (!h || !n || !n->item) return;
  // With images {10, 11, 12} an open node shows 12 and a closed one 10; 11 is the marked image,
  // set once when the item is inserted.
  const int index = imageIndex(t, n->expanded() ? n->images[2] : n->images[0]);
  if (index < 0) return;
  TVITEMW tv{};
  tv.mask = TVIF_IMAGE;
  tv.hItem = static_cast<HTREEITEM>(n->item);
  tv.iImage = index;
  TreeView_SetItem(h, &tv);
}

}  // namespace

// Asks the control rather than keeping a flag, so it is right whether the user or the program
// opened the node. Without a system item the node counts as closed.
bool TreeNode::expanded() const {
  if (!item || !tree || !tree->hwnd()) return false;
  UINT state = TreeView_GetItemState(static_cast<HWND>(tree->hwnd()), static_cast<HTREEITEM>(item), TVIS_EXPANDED);
  return (state & TVIS_EXPANDED) != 0;
}

// The list is a copy, so children may be removed while walking it, but the pointers stay owned by
// this node and end with their nodes.
std::vector<TreeNode*> TreeNode::childList() const {
  std::vector<TreeNode*> out;
  for (const auto& c : children) out.push_back(c.get());
  return out;
}

// The root is never shown and has no system item; it only holds the top-level nodes.
TreeView::TreeView() : Window(Kind::Tree) { root_.tree = this; }
TreeView::~TreeView() = default;

TreeNode* TreeView::addItem(TreeNode* parent, std::string_view caption852, std::string data, std::array<int, 3> images) {
  // Null means top level. The root's null item, passed as hParent below, makes the control insert
  // there too.
  if (!parent) parent = &root_;
  auto node = std::make_unique<TreeNode>();
  TreeNode* raw = node.get();
  raw->caption = std::string(caption852);
  raw->data = std::move(data);
  raw->images = images;
  raw->parent = parent;
  raw->tree = this;
  parent->children.push_back(std::move(node));
  if (HWND h = H(this)) {
    std::wstring text = rt::oemToWide(caption852);
    TVINSERTSTRUCTW ins{};
    ins.hParent = static_cast<HTREEITEM>(parent->item);
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = text.data();
    // The node is held by a unique_ptr, so its address stays valid when the parent's list grows.
    ins.item.lParam = reinterpret_cast<LPARAM>(raw);
    int normal = imageIndex(this, images[0]);
    int marked = imageIndex(this, images[1]);
    // Images are set only when both icons were found; otherwise the item is inserted without
    // naming any.
    if (normal >= 0 && marked >= 0) {
      ins.item.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
      ins.item.iImage = normal;
      ins.item.iSelectedImage = marked;
    }
    raw->item = TreeView_InsertItem(h, &ins);
  }
  return raw;
}

void TreeView::removeItem(TreeNode* node) {
  if (!node || node == &root_) return;
  // The system item goes first, while the node still exists: the deletion can send notifications
  // whose parameters point to nodes. Erasing the node then frees its whole subtree, as the control
  // has done with the items below.
  if (HWND h = H(this); h && node->item) TreeView_DeleteItem(h, static_cast<HTREEITEM>(node->item));
  auto& sib = node->parent->children;
  for (auto it = sib.begin(); it != sib.end(); ++it)
    if (it->get() == node) {
      sib.erase(it);
      break;
    }
}

void TreeView::setNodeCaption(TreeNode* node, std::string_view caption852) {
  node->caption = std::string(caption852);
  if (HWND h = H(this); h && node->item) {
    std::wstring text = rt::oemToWide(caption852);
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = static_cast<HTREEITEM>(node->item);
    tv.pszText = text.data();
    TreeView_SetItem(h, &tv);
  }
}

void TreeView::expand(TreeNode* node, bool open) {
  if (HWND h = H(this); h && node && node->item) {
    // The control sends its notifications during the call, so the flag need only be set around it.
    // treeNotify reads it to hold back onItemExpanded.
    g_programExpand = true;
    TreeView_Expand(h, static_cast<HTREEITEM>(node->item), open ? TVE_EXPAND : TVE_COLLAPSE);
    g_programExpand = false;
    showOpenState(this, node);
  }
}

// A change of selection made here is notified like the user's, so onItemMarked runs for it as
// well.
void TreeView::select(TreeNode* node) {
  if (HWND h = H(this); h && node && node->item) TreeView_SelectItem(h, static_cast<HTREEITEM>(node->item));
}

TreeNode* TreeView::selected() const {
  HWND h = H(this);
  return h ? nodeOf(TreeView_GetSelection(h), h) : nullptr;
}

TreeNode* TreeView::nodeAt(Vec pos) const {
  HWND h = H(this);
  if (!h) return nullptr;
  RECT rc;
  GetClientRect(h, &rc);
  TVHITTESTINFO hit{};
  // The control counts from the top: in a client area 200 high, position 30 from the bottom is
  // 170.
  hit.pt = {static_cast<LONG>(pos[0]), static_cast<LONG>(rc.bottom - pos[1])};
  HTREEITEM item = TreeView_HitTest(h, &hit);
  // Only the icon, the label or the state image counts as a hit; the button, the lines and the
  // space beside the label give null.
  if (!(hit.flags & TVHT_ONITEM)) return nullptr;
  return nodeOf(item, h);
}

Vec TreeView::itemPos(const TreeNode* node) const {
  HWND h = H(this);
  RECT r{}, rc{};
  if (!h || !node || !node->item) return {-1, -1};
  // The message takes the item in the rectangle's first bytes.
  const HTREEITEM item = static_cast<HTREEITEM>(node->item);
  // Copied bytewise, since a RECT may not be aligned for a pointer.
  std::memcpy(&r, &item, sizeof item);
  // TRUE asks for the label's rectangle only, not the whole row.
  if (!SendMessageW(h, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r))) return {-1, -1};  // not in view
  GetClientRect(h, &rc);
  // The middle of the label: left 40, right 100, top 20, bottom 36 in a client area 200 high give
  // {70, 172}.
  return {static_cast<double>(r.left + r.right) / 2, static_cast<double>(rc.bottom - (r.top + r.bottom) / 2)};
}

void TreeView::handleEvent(int code, const rt::Value& p1, const rt::Value& p2) {
  if (code == kEvKeyboard) {
    int key = static_cast<int>(p1.num());
    if (key == kKeyEnter) {
      if (onKeyboard) onKeyboard(key);
      // The keyboard callback may have destroyed this tree, so alive() must be asked before any
      // member is read.
      if (alive(this) && onItemSelected)
        if (TreeNode* n = selected()) onItemSelected(n);
      return;
    }
    // Keys in this range carry a virtual key code above 65536: 65536 + 46 is sent on to the
    // control as 46, VK_DELETE. This lets the control do its own navigation after the callback.
    if (key > 65536 && key <= 65536 + VK_DELETE && hwnd()) {
      if (onKeyboard) onKeyboard(key);
      SendMessageW(static_cast<HWND>(hwnd()), WM_KEYDOWN, static_cast<WPARAM>(key - 65536), 0);
      return;
    }
  }
  Window::handleEvent(code, p1, p2);
}

TreeView* createTree(Window* parent, Vec pos, Vec size) {
  auto t = std::make_unique<TreeView>();
  TreeView* raw = t.get();
  detail::ensureClasses();
  HWND h = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                               TVS_SHOWSELALWAYS,
                           0, 0, 0, 0, static_cast<HWND>(detail::hostOf(parent)), nullptr, GetModuleHandleW(nullptr),
                           nullptr);
  // The unique_ptr gives up the object here; raw serves from now on. The control was created with
  // no size, and the call below gives it its place once object and parent are linked.
  detail::attachWindow(t.release(), h, parent);
  detail::subclassControl(h);
  raw->setPosAndSize(pos, size);
  return raw;
}

namespace detail {

bool treeNotify(TreeView* tree, void* p, std::intptr_t& result) {
  auto* nm = static_cast<NMHDR*>(p);
  HWND h = static_cast<HWND>(tree->hwnd());
  switch (nm->code) {
    case TVN_ITEMEXPANDINGW: {
      auto* tv = reinterpret_cast<NMTREEVIEWW*>(p);
      // Sent before the node opens, so the callback can still add the children about to be shown.
      // Collapsing raises nothing.
      if ((tv->action & TVE_EXPAND) && !g_programExpand) {
        if (TreeNode* n = reinterpret_cast<TreeNode*>(tv->itemNew.lParam); n && tree->onItemExpanded)
          tree->onItemExpanded(n);
      }
      // FALSE lets the control go on with the expansion.
      result = FALSE;
      return true;
    }
    case TVN_ITEMEXPANDEDW: {  // by the user; the program's own expansions show it themselves
      showOpenState(tree, reinterpret_cast<TreeNode*>(reinterpret_cast<NMTREEVIEWW*>(p)->itemNew.lParam));
      result = 0;
      return true;
    }
    case TVN_SELCHANGEDW: {
      auto* tv = reinterpret_cast<NMTREEVIEWW*>(p);
      // The new item is empty when the selection was cleared, and then no callback runs.
      if (TreeNode* n = reinterpret_cast<TreeNode*>(tv->itemNew.lParam); n && tree->onItemMarked) tree->onItemMarked(n);
      result = 0;
      return true;
    }
    case NM_DBLCLK: {
      // A handled double click keeps the tree from toggling the node after
      // the callback: it would close again what the callback opened.
      result = 0;
      // Without a selected node or a callback the result stays 0, and the control toggles the node
      // as usual.
      if (TreeNode* n = nodeOf(TreeView_GetSelection(h), h); n && tree->onItemSelected) {
        tree->onItemSelected(n);
        result = 1;
      }
      return true;
    }
  }
  // Other notifications are left to the caller, with result untouched.
  return false;
}

void treeRightDown(TreeView* tree, int x, int y) {
  RECT rc;
  GetClientRect(static_cast<HWND>(tree->hwnd()), &rc);
  // Client coordinates count from the top, the callback's from the bottom: y 170 in a height of
  // 200 is passed as 30.
  if (tree->onRightDown) tree->onRightDown({static_cast<double>(x), static_cast<double>(rc.bottom - y)});
}

}  // namespace detail

}  // namespace gui
