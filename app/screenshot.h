// PNG pictures of the editor: the web view's area of the main window as the view draws itself
// (not the screen's pixels there), encoded with stb_image_write.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace hlv {

// Writes the widget's area as an RGBA PNG. False (with the reason) when the widget is not
// shown, has no area, could not be read back, or the file could not be written.
bool CaptureWindowPng(GtkWidget* widget, const std::filesystem::path& path, std::string& error);

// The widget's area as the bytes of an RGBA PNG; false with the reason as above.
bool EncodeWindowPng(GtkWidget* widget, std::vector<unsigned char>& png, std::string& error);

// Writes PNG bytes to a regular file, replacing one that is there, or (`newFile`) only when
// nothing is there yet ("the file exists"). Opening never waits: a FIFO, socket or device at the
// path is refused, as patch files are ("not a regular file"); a missing folder is an error, not
// created.
bool WritePngFile(const std::filesystem::path& path, const std::vector<unsigned char>& png, bool newFile,
                  std::string& error);

// Makes sure screenshot mode can write its picture to `path` before anything starts, the way
// the picture will be written, and leaves nothing behind: an existing target is opened for
// writing (not truncated) and must be a regular file; a missing one is created and removed
// again. False with the reason ("not a regular file", "cannot create the file: ...", "cannot
// write the file: ...") otherwise, at once: a missing or read-only folder, a path too long, a
// FIFO or a device.
bool CheckScreenshotTarget(const std::filesystem::path& path, std::string& error);

// Where the Screenshot window command writes: the temporary folder, the caption ("Halvora" or
// "Halvora FX"), "_screenshot_" and the local time as YYYYMMDD_HHMMSS, ".png". The second and
// later pictures of one second add "_2", "_3"... before ".png".
std::filesystem::path ScreenshotCommandPath(const std::filesystem::path& tempFolder, const std::string& caption,
                                            const std::tm& localTime, int copy = 1);

// Writes the Screenshot command's picture under the first ScreenshotCommandPath name from
// `copy` on that is free, created only where nothing is, so that no picture ever replaces
// another (a later one used to overwrite a file whose box had already named it). `copy` is the
// first count to try (1: the plain name) and becomes the next one after the name used, so the
// pictures of one second need not try every name before theirs again. `written` is the file's
// path, or the last name tried when it fails.
bool WriteScreenshotCommandPng(const std::filesystem::path& tempFolder, const std::string& caption,
                               const std::tm& localTime, const std::vector<unsigned char>& png, int& copy,
                               std::filesystem::path& written, std::string& error);

} // namespace hlv
