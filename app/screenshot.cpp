// PNG pictures of the editor and the files they go to; see screenshot.h.
#include "app/screenshot.h"

#include <gtk/gtk.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hlv {

namespace {

// Names taken by other files that one picture passes over before it gives up.
constexpr int kMaxScreenshotCopies = 1000;

constexpr const char* kNotRegular = "not a regular file";
constexpr const char* kFileExists = "the file exists";

// The widget as it draws itself at the window's scale, not the screen's pixels where it is: a
// window in front of the editor (a message box, another program) or a part of it off the
// screen does not come into the picture, and what the web view draws is a whole frame of the
// page.
GdkPixbuf* DrawnPixbuf(GtkWidget* widget, GdkWindow* window, int width, int height) {
    const int scale = gdk_window_get_scale_factor(window);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    GdkPixbuf* pixbuf = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS
                            ? gdk_pixbuf_get_from_surface(surface, 0, 0, width * scale, height * scale)
                            : nullptr;
    cairo_surface_destroy(surface);
    return pixbuf;
}

} // namespace

bool CaptureWindowPng(GtkWidget* widget, const std::filesystem::path& path, std::string& error) {
    if (path.empty()) {
        error = "no window or no path";
        return false;
    }
    std::vector<unsigned char> png;
    return EncodeWindowPng(widget, png, error) && WritePngFile(path, png, false, error);
}

bool EncodeWindowPng(GtkWidget* widget, std::vector<unsigned char>& png, std::string& error) {
    if (widget == nullptr || !gtk_widget_get_realized(widget)) {
        error = "no window";
        return false;
    }
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    GdkWindow* window = gtk_widget_get_window(top);
    GtkAllocation area{};
    gtk_widget_get_allocation(widget, &area);
    int x = 0, y = 0;
    if (window == nullptr || !gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y) ||
        area.width <= 0 || area.height <= 0) {
        error = "the window has no area";
        return false;
    }
    GdkPixbuf* pixbuf = DrawnPixbuf(widget, window, area.width, area.height);
    if (pixbuf == nullptr) {
        error = "the window could not be read back";
        return false;
    }
    const int w = gdk_pixbuf_get_width(pixbuf);
    const int h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int row = 0; row < h; ++row) {
        const guchar* s = src + static_cast<std::ptrdiff_t>(row) * stride;
        unsigned char* d = rgba.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(w) * 4;
        for (int col = 0; col < w; ++col, s += channels, d += 4) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255; // the window is opaque
        }
    }
    g_object_unref(pixbuf);

    png.clear();
    const auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<unsigned char>*>(context);
        const auto* bytes = static_cast<const unsigned char*>(data);
        out->insert(out->end(), bytes, bytes + size);
    };
    if (stbi_write_png_to_func(append, &png, w, h, 4, rgba.data(), w * 4) == 0 || png.empty()) {
        error = "PNG encoding failed";
        return false;
    }
    return true;
}

bool WritePngFile(const std::filesystem::path& path, const std::vector<unsigned char>& png, bool newFile,
                  std::string& error) {
    // Non-blocking, so a FIFO without a reader is refused at once (ENXIO) instead of waiting for
    // one, and one with a reader by its type; not truncated before its type is known. Written
    // where asked and nowhere else: a missing folder is an error, not created.
    const int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | (newFile ? O_EXCL : 0);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        const int why = errno;
        if (why == ENXIO || why == EISDIR) {
            error = kNotRegular;
        } else if (why == EEXIST) {
            error = kFileExists;
        } else {
            error = std::string("cannot create the file: ") + std::strerror(why);
        }
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        error = kNotRegular;
        return false;
    }
    bool ok = newFile || ::ftruncate(fd, 0) == 0;
    std::size_t done = 0;
    while (ok && done < png.size()) {
        const ssize_t n = ::write(fd, png.data() + done, png.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    if (!ok || done != png.size() || !closed) {
        error = "writing the file failed";
        return false;
    }
    return true;
}

bool CheckScreenshotTarget(const std::filesystem::path& path, std::string& error) {
    if (path.empty()) {
        error = "no path";
        return false;
    }
    // Opened as WritePngFile opens it, without waiting and without truncating: what fails here
    // would fail then. A file made only to try is removed at once.
    struct stat status {};
    const bool existed = ::stat(path.c_str(), &status) == 0;
    const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | (existed ? 0 : O_CREAT | O_EXCL);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        const int why = errno;
        if (why == ENXIO || why == EISDIR) {
            error = kNotRegular;
        } else {
            error = std::string(existed ? "cannot write the file: " : "cannot create the file: ") +
                    std::strerror(why);
        }
        return false;
    }
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    if (!existed) ::unlink(path.c_str());
    if (!regular) {
        error = kNotRegular;
        return false;
    }
    return true;
}

std::filesystem::path ScreenshotCommandPath(const std::filesystem::path& tempFolder, const std::string& caption,
                                            const std::tm& localTime, int copy) {
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &localTime);
    const std::string suffix = copy > 1 ? "_" + std::to_string(copy) : "";
    return tempFolder / (caption + "_screenshot_" + stamp + suffix + ".png");
}

bool WriteScreenshotCommandPng(const std::filesystem::path& tempFolder, const std::string& caption,
                               const std::tm& localTime, const std::vector<unsigned char>& png, int& copy,
                               std::filesystem::path& written, std::string& error) {
    const int first = std::max(copy, 1);
    for (int c = first; c < first + kMaxScreenshotCopies; ++c) {
        written = ScreenshotCommandPath(tempFolder, caption, localTime, c);
        if (WritePngFile(written, png, true, error)) {
            copy = c + 1;
            return true;
        }
        if (error != kFileExists) return false;
    }
    return false;
}

} // namespace hlv
