// How our own windows paint: a drawing area's or a static's background, its
// frame or bitmap, the fills of its locked surface and its text.
#include <map>

#include "platform/gui/internal.h"
#include "platform/rt/text.h"

namespace gui {

// Turns a gui colour into what Windows draws with and paints the windows that the program draws
// itself. A colour, a background or a foreground not set on a window is looked up through its
// ancestors, and the result becomes an RGB value or a cached brush. The paint routine uses these
// for one whole WM_PAINT, from the background up to the text, so later layers cover earlier ones.
unsigned rgbOf(Colour c) {
  if (c >= 0) return static_cast<unsigned>(c);
  switch (c) {
    case kSysButtonFace: return GetSysColor(COLOR_BTNFACE);
    case kSysButtonText: return GetSysColor(COLOR_BTNTEXT);
    case kSysTrack: return GetSysColor(COLOR_3DLIGHT);
    case kSysEntryField: return GetSysColor(COLOR_WINDOW);
    default: return GetSysColor(COLOR_WINDOW);
  }
}

Colour textColour(const Window* w) { return detail::effectiveForeground(w); }

namespace detail {

// Keyed by the resolved RGB value, so a changed system colour gets a new brush on its next use.
// The cache keeps ownership: callers must not delete the brush.
HBRUSH brushFor(Colour c) {
  static std::map<unsigned, HBRUSH> cache;
  unsigned v = rgbOf(c);
  auto it = cache.find(v);
  if (it != cache.end()) return it->second;
  HBRUSH b = CreateSolidBrush(v);
  cache[v] = b;
  return b;
}

Colour effectiveBackground(const Window* w) {
  for (; w; w = w->parent())
    if (w->background()) return *w->background();
  return kSysButtonFace;
}

Colour effectiveForeground(const Window* w) {
  for (; w; w = w->parent())
    if (w->foreground()) return *w->foreground();
  return kSysButtonText;
}

// "A\rB" becomes "A\r\nB", a CR at the very end gains its LF too, and an existing CR LF is left
// alone.
std::wstring wideCaption(std::string_view text852) {
  std::wstring w = rt::oemToWide(text852);
  std::wstring out;
  for (std::size_t i = 0; i < w.size(); ++i) {
    out += w[i];
    if (w[i] == L'\r' && (i + 1 >= w.size() || w[i + 1] != L'\n')) out += L'\n';
  }
  return out;
}

void paint(Window* w, HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT rc;
  GetClientRect(h, &rc);
  auto* s = dynamic_cast<Static*>(w);
  // A transparent static passes over its own background and takes the one its parent shows.
  Colour bg = (s && s->transparent && w->parent()) ? effectiveBackground(w->parent())
                                                    : effectiveBackground(w);
  FillRect(dc, &rc, brushFor(bg));
  HFONT font = w->font() ? static_cast<HFONT>(w->font()->handle())
                         : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, rgbOf(effectiveForeground(w)));
  if (s) {
    std::wstring text = wideCaption(w->caption());
    switch (s->staticKind) {
      case StaticKind::RaisedBox: DrawEdge(dc, &rc, EDGE_RAISED, BF_RECT); break;
      case StaticKind::Frame: DrawEdge(dc, &rc, EDGE_ETCHED, BF_RECT); break;
      case StaticKind::SunkenLine: DrawEdge(dc, &rc, EDGE_ETCHED, BF_TOP); break;
      case StaticKind::GroupBox: {
        TEXTMETRICW tm;
        GetTextMetricsW(dc, &tm);
        RECT box = rc;
        // The frame's top edge runs through the middle of the caption's height.
        box.top += tm.tmHeight / 2;
        DrawEdge(dc, &box, EDGE_ETCHED, BF_RECT);
        if (!text.empty()) {
          SIZE ext;
          GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ext);
          // Clears the frame line behind the caption with two pixels to spare on each side: a text
          // 50 wide clears 8 to 62 and is drawn from 10 to 60.
          RECT t{8, 0, 8 + ext.cx + 4, tm.tmHeight};
          FillRect(dc, &t, brushFor(bg));
          TextOutW(dc, 10, 0, text.c_str(), static_cast<int>(text.size()));
        }
        // The caption is already drawn; left in place, the general text step below would draw it
        // again.
        text.clear();
        break;
      }
      case StaticKind::Bitmap:
        if (HBITMAP bmp = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(s->bitmap))) {
          BITMAP info;
          GetObjectW(bmp, sizeof(info), &info);
          HDC mem = CreateCompatibleDC(dc);
          HGDIOBJ old = SelectObject(mem, bmp);
          SetStretchBltMode(dc, HALFTONE);
          StretchBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
          // The bitmap must leave the memory DC before it can be deleted.
          SelectObject(mem, old);
          DeleteDC(mem);
          DeleteObject(bmp);
        }
        break;
      case StaticKind::Text: break;
    }
    LONG height = rc.bottom;
    for (const Static::Fill& f : s->fills()) {
      // Fills count from the bottom left and include both corners, while RECT counts from the top
      // and leaves out right and bottom. At height 100, from {10, 20} to {29, 39} gives left 10,
      // top 60, right 30, bottom 80.
      RECT r{static_cast<LONG>(f.from[0]), static_cast<LONG>(height - 1 - f.to[1]),
             static_cast<LONG>(f.to[0] + 1), static_cast<LONG>(height - f.from[1])};
      FillRect(dc, &r, brushFor(f.colour));
    }
    if (!text.empty()) {
      UINT flags = DT_NOPREFIX;
      flags |= s->align == Align::Center ? DT_CENTER : s->align == Align::Right ? DT_RIGHT : DT_LEFT;
      RECT r = rc;
      // DT_VCENTER serves single lines only, so the text is measured first: 30 high in 100 starts
      // at 35.
      if (s->vcenter) {
        RECT calc = rc;
        DrawTextW(dc, text.c_str(), -1, &calc, flags | DT_CALCRECT);
        LONG th = calc.bottom - calc.top;
        r.top = (rc.bottom - th) / 2;
      }
      DrawTextW(dc, text.c_str(), -1, &r, flags);
    }
  }
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

}  // namespace detail

}  // namespace gui
