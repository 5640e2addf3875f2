// Fonts made on first use, and measuring a text in one.
#include "platform/gui/internal.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"

namespace gui {

Font::Font(std::string f, int pt, bool b, bool i, int cp)
    : face(std::move(f)), points(pt), bold(b), italic(i), codePage(cp) {}

Font::~Font() {
  if (hfont_) DeleteObject(static_cast<HFONT>(hfont_));
}

// Splits at the first dot: "10.Arial" gives 10 points and the face "Arial". A name without a dot
// is all face, at 8 points.
std::shared_ptr<Font> Font::compound(std::string_view name) {
  auto dot = name.find('.');
  int pt = dot == std::string_view::npos ? 8 : static_cast<int>(rt::val(name.substr(0, dot)));
  std::string face(dot == std::string_view::npos ? name : name.substr(dot + 1));
  return std::make_shared<Font>(face, pt, false, false, 238);
}

// Needed after a field changes, because handle() keeps returning the font it made first. The old
// HFONT is deleted, so handles fetched earlier become invalid.
void Font::configure() {
  if (hfont_) DeleteObject(static_cast<HFONT>(hfont_));
  hfont_ = nullptr;
  handle();
}

void* Font::handle() {
  if (hfont_) return hfont_;
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  LOGFONTW lf{};
  // A negative height asks for character height without internal leading: 10 points at 96 dpi give
  // -13. A non-zero height field overrides the points.
  lf.lfHeight = height ? height : -MulDiv(points, dpi, 72);
  lf.lfWidth = width;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = italic ? TRUE : FALSE;
  lf.lfCharSet = codePage == 238 ? EASTEUROPE_CHARSET : DEFAULT_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  std::wstring w = rt::oemToWide(face);
  // The structure starts zeroed, so copying at most LF_FACESIZE - 1 characters leaves the
  // terminator in place.
  wcsncpy(lf.lfFaceName, w.c_str(), LF_FACESIZE - 1);
  hfont_ = CreateFontIndirectW(&lf);
  return hfont_;
}

FontPtr makeFont(std::string face, int points, bool bold, bool italic, int codePage) {
  return std::make_shared<Font>(std::move(face), points, bold, italic, codePage);
}

TextBox textBox(Font& font, std::string_view text852) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(font.handle()));
  std::wstring w = rt::oemToWide(text852);
  SIZE ext{0, 0};
  GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &ext);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // The box is relative to the baseline with y pointing up, hence the negative descent as its
  // lower edge.
  return TextBox{0, -static_cast<double>(tm.tmDescent), static_cast<double>(ext.cx),
                 static_cast<double>(tm.tmAscent)};
}

}  // namespace gui
