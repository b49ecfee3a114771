// XcbNotice; see xcb-notice.h.
#include "platform/xcb-notice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace hlv::platform {

namespace {

// The page's own colours: its dark panel background, its amber accent and its light text.
constexpr std::uint32_t kNoticeBackground = 0x1d2428;
constexpr std::uint32_t kNoticeTitle = 0xffb547;
constexpr std::uint32_t kNoticeText = 0xd5dde1;
// Sizes in pixels at scale 1: the title's and the text's fonts, the margin kept to the window's
// sides, the widest line, and the space between the title and the text and between paragraphs.
constexpr int kTitlePixels = 20, kTextPixels = 15, kSideMargin = 24, kWidestLine = 620, kGap = 14;
// one text item of a core text request carries at most this many bytes
constexpr std::size_t kMaxTextItem = 254;

// Sans serif core fonts, as family and spacing of their XLFD name: Type 1 faces a server may
// scale, then the misc bitmap faces most servers carry.
struct CoreFace {
    const char* family;
    char spacing;
};
constexpr CoreFace kSansFaces[] = {
    {"*-helvetica", 'p'},   {"*-nimbus sans", 'p'}, {"*-nimbus sans l", 'p'},
    {"*-dejavu sans", 'p'}, {"misc-fixed", 'c'},
};
std::string CoreFontName(const CoreFace& face, const char* weight, int pixels) {
    return std::string("-") + face.family + "-" + weight + "-r-normal--" + std::to_string(pixels) +
           "-*-*-*-" + face.spacing + "-*-iso8859-1";
}
// Every X server has this one built in.
constexpr char kBuiltInFont[] = "fixed";

bool OpenCoreFont(xcb_connection_t* c, xcb_font_t id, const char* name) {
    const auto length = static_cast<std::uint16_t>(std::char_traits<char>::length(name));
    xcb_generic_error_t* error = xcb_request_check(c, xcb_open_font_checked(c, id, length, name));
    std::free(error);
    return error == nullptr;
}

} // namespace

std::uint32_t XcbPixel(xcb_connection_t* connection, xcb_colormap_t colormap, std::uint32_t rgb,
                       std::uint32_t fallback) {
    // 8 bits of a channel to X's 16.
    const auto channel = [rgb](int shift) {
        return static_cast<std::uint16_t>(((rgb >> shift) & 0xff) * 0x101);
    };
    xcb_alloc_color_reply_t* colour = xcb_alloc_color_reply(
        connection, xcb_alloc_color(connection, colormap, channel(16), channel(8), channel(0)), nullptr);
    if (colour == nullptr) return fallback;
    const std::uint32_t pixel = colour->pixel;
    std::free(colour);
    return pixel;
}

int XcbNotice::Font::Width(const std::string& text) const {
    int width = 0;
    for (const char ch : text) {
        const int index = static_cast<unsigned char>(ch) - firstChar;
        width += index >= 0 && index < static_cast<int>(widths.size())
                     ? widths[static_cast<std::size_t>(index)]
                     : fixedWidth;
    }
    return width;
}

XcbNotice::XcbNotice(xcb_connection_t* connection, xcb_window_t window, xcb_colormap_t colormap,
                     std::uint32_t backPixel)
    : mConnection(connection), mWindow(window), mColormap(colormap), mBackPixel(backPixel) {}

XcbNotice::~XcbNotice() {
    CloseFonts();
    if (mGc != XCB_NONE) xcb_free_gc(mConnection, mGc);
}

void XcbNotice::CloseFonts() {
    for (Font* font : {&mTitleFont, &mBodyFont}) {
        if (font->id != XCB_NONE) xcb_close_font(mConnection, font->id);
        *font = Font{};
    }
}

void XcbNotice::OpenFont(Font& font, std::initializer_list<const char*> weights, int pixels) {
    xcb_connection_t* c = mConnection;
    font.id = xcb_generate_id(c);
    bool opened = false;
    for (const CoreFace& face : kSansFaces) {
        for (const char* weight : weights) {
            if ((opened = OpenCoreFont(c, font.id, CoreFontName(face, weight, pixels).c_str()))) break;
        }
        if (opened) break;
    }
    if (!opened && !OpenCoreFont(c, font.id, kBuiltInFont)) {
        font.id = XCB_NONE;
        return;
    }
    font.overstruck =
        !opened && std::find(weights.begin(), weights.end(), std::string_view("bold")) != weights.end();
    xcb_query_font_reply_t* info = xcb_query_font_reply(c, xcb_query_font(c, font.id), nullptr);
    if (info == nullptr) return;
    font.ascent = info->font_ascent;
    font.descent = info->font_descent;
    font.fixedWidth = info->max_bounds.character_width;
    // Single-byte text is the font's first row; a font whose rows start later has no such text
    // and is measured by its widest character.
    const int length = xcb_query_font_char_infos_length(info);
    if (info->min_byte1 == 0 && length > 0) {
        const xcb_charinfo_t* chars = xcb_query_font_char_infos(info);
        const int rowLength = info->max_char_or_byte2 - info->min_char_or_byte2 + 1;
        font.firstChar = info->min_char_or_byte2;
        for (int i = 0; i < std::min(rowLength, length); ++i)
            font.widths.push_back(chars[i].character_width);
    }
    std::free(info);
}

std::vector<std::string> XcbNotice::Wrap(const Font& font, const std::string& text, int maxWidth) const {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        const std::string longer = line.empty() ? word : line + ' ' + word;
        if (line.empty() || font.Width(longer) <= maxWidth) {
            line = longer;
        } else {
            lines.push_back(line);
            line = word;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void XcbNotice::Show(const std::string& title, const std::string& body, double scale, int width, int height) {
    xcb_connection_t* c = mConnection;
    const double s = std::isfinite(scale) ? std::clamp(scale, 1.0, 4.0) : 1.0;
    if (mGc == XCB_NONE) {
        mGc = xcb_generate_id(c);
        xcb_create_gc(c, mGc, mWindow, 0, nullptr);
        mBackground = XcbPixel(c, mColormap, kNoticeBackground, mBackPixel);
        mTitleColour = XcbPixel(c, mColormap, kNoticeTitle, mBackPixel);
        mBodyColour = XcbPixel(c, mColormap, kNoticeText, mBackPixel);
    }
    if (s != mFontScale) {
        CloseFonts();
        OpenFont(mTitleFont, {"bold"}, static_cast<int>(std::lround(kTitlePixels * s)));
        // A regular face is "medium" in some families, "regular" or "book" in others.
        OpenFont(mBodyFont, {"medium", "regular", "book"}, static_cast<int>(std::lround(kTextPixels * s)));
        mFontScale = s;
    }
    mTitle = title;
    mBody = body;
    mShown = true;
    xcb_change_window_attributes(c, mWindow, XCB_CW_BACK_PIXEL, &mBackground);
    Draw(width, height);
}

void XcbNotice::Hide() {
    if (!mShown) return;
    mShown = false;
    xcb_change_window_attributes(mConnection, mWindow, XCB_CW_BACK_PIXEL, &mBackPixel);
    xcb_clear_area(mConnection, 0, mWindow, 0, 0, 0, 0);
    xcb_flush(mConnection);
}

void XcbNotice::Draw(int width, int height) {
    if (!mShown) return;
    xcb_connection_t* c = mConnection;
    xcb_clear_area(c, 0, mWindow, 0, 0, 0, 0);
    const int gap = static_cast<int>(std::lround(kGap * mFontScale));
    const int room = std::min(width - 2 * static_cast<int>(std::lround(kSideMargin * mFontScale)),
                              static_cast<int>(std::lround(kWidestLine * mFontScale)));
    const int maxWidth = std::max(room, width / 2);
    // The lines with their font and the space above each.
    struct Line {
        std::string text;
        const Font* font;
        std::uint32_t colour;
        int above;
    };
    std::vector<Line> lines;
    for (const std::string& t : Wrap(mTitleFont, mTitle, maxWidth))
        lines.push_back({t, &mTitleFont, mTitleColour, 0});
    for (std::size_t at = 0; at <= mBody.size();) {
        const std::size_t end = std::min(mBody.find('\n', at), mBody.size());
        bool first = true;
        for (const std::string& t : Wrap(mBodyFont, mBody.substr(at, end - at), maxWidth)) {
            lines.push_back({t, &mBodyFont, mBodyColour, first && !lines.empty() ? gap : 0});
            first = false;
        }
        at = end + 1;
    }
    int total = 0;
    for (const Line& line : lines)
        total += line.above + line.font->LineHeight();
    int y = std::max(0, (height - total) / 2);
    for (const Line& line : lines) {
        y += line.above;
        if (line.font->id != XCB_NONE) {
            const std::uint32_t values[] = {line.colour, line.font->id};
            xcb_change_gc(c, mGc, XCB_GC_FOREGROUND | XCB_GC_FONT, values);
            const std::string text = line.text.substr(0, kMaxTextItem);
            // One text item: its length, no shift, its bytes; drawn over what the window shows.
            std::string item(1, static_cast<char>(text.size()));
            item.append(1, '\0').append(text);
            const int x = std::max(0, (width - line.font->Width(text)) / 2);
            for (int pass = 0; pass < (line.font->overstruck ? 2 : 1); ++pass)
                xcb_poly_text_8(c, mWindow, mGc, static_cast<std::int16_t>(x + pass),
                                static_cast<std::int16_t>(y + line.font->ascent),
                                static_cast<std::uint32_t>(item.size()),
                                reinterpret_cast<const std::uint8_t*>(item.data()));
        }
        y += line.font->LineHeight();
    }
    xcb_flush(c);
}

} // namespace hlv::platform
