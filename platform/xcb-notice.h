// A short notice drawn in an X window over XCB, where no toolkit may run (a host's process): a
// title and a few lines of text, wrapped to the window's width and centred on the editor's dark
// background, in the X server's core fonts (a scalable sans serif when the server has one, its
// built-in "fixed" font otherwise). Text is ASCII. UI thread only; the owner reads the
// connection's events and calls Draw on an exposure or a new size.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace hlv::platform {

// The pixel of colour 0xRRGGBB in `colormap` (its nearest on a display with few colours), or
// `fallback` when the server has none to give.
std::uint32_t XcbPixel(xcb_connection_t* connection, xcb_colormap_t colormap, std::uint32_t rgb,
                       std::uint32_t fallback);

class XcbNotice {
  public:
    // `window`, in `colormap`, shows `backPixel` whenever no notice is shown.
    XcbNotice(xcb_connection_t* connection, xcb_window_t window, xcb_colormap_t colormap,
              std::uint32_t backPixel);
    ~XcbNotice();
    XcbNotice(const XcbNotice&) = delete;
    XcbNotice& operator=(const XcbNotice&) = delete;

    // Shows `title` over `body` (paragraphs split at '\n') at `scale` times the usual size, in
    // a window of `width` x `height` pixels.
    void Show(const std::string& title, const std::string& body, double scale, int width, int height);
    // The window back to its plain background.
    void Hide();
    bool Shown() const { return mShown; }
    // Draws the notice again, laid out for the window's size.
    void Draw(int width, int height);

  private:
    struct Font {
        xcb_font_t id = XCB_NONE;
        int ascent = 0, descent = 0;
        int firstChar = 0;                // the code of widths[0]
        std::vector<std::int16_t> widths; // per character from firstChar; empty: all `fixedWidth`
        int fixedWidth = 0;
        bool overstruck = false; // a bold face stood in for by the built-in font drawn twice
        int Width(const std::string& text) const;
        int LineHeight() const { return ascent + descent; }
    };
    // The first core font that opens of a sans serif in one of `weights` at `pixels`, else
    // "fixed".
    void OpenFont(Font& font, std::initializer_list<const char*> weights, int pixels);
    void CloseFonts();
    // `text` broken at blanks into lines no wider than `maxWidth` (a longer word stands alone).
    std::vector<std::string> Wrap(const Font& font, const std::string& text, int maxWidth) const;

    xcb_connection_t* mConnection;
    xcb_window_t mWindow;
    xcb_colormap_t mColormap;
    std::uint32_t mBackPixel;
    xcb_gcontext_t mGc = XCB_NONE;
    Font mTitleFont, mBodyFont;
    double mFontScale = 0.0; // the scale the fonts were opened for
    std::uint32_t mBackground = 0, mTitleColour = 0, mBodyColour = 0;
    std::string mTitle, mBody;
    bool mShown = false;
};

} // namespace hlv::platform
