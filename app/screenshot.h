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

// False with "not a regular file" when the path names something that is not a regular file (a
// FIFO, a device, a folder), so screenshot mode can refuse it before it starts; a path that does
// not exist yet is taken (its folder is only tried when the picture is written).
bool ScreenshotTargetUsable(const std::filesystem::path& path, std::string& error);

// Where the Screenshot window command writes: the temporary folder, the caption ("Halvora" or
// "Halvora FX"), "_screenshot_" and the local time as YYYYMMDD_HHMMSS, ".png". The second and
// later pictures of one second add "_2", "_3"... before ".png".
std::filesystem::path ScreenshotCommandPath(const std::filesystem::path& tempFolder, const std::string& caption,
                                            const std::tm& localTime, int copy = 1);

// Writes the Screenshot command's picture under the first ScreenshotCommandPath name that is
// free, created only where nothing is, so that no picture ever replaces another (a later one
// used to overwrite a file whose box had already named it). `written` is the file's path, or
// the last name tried when it fails.
bool WriteScreenshotCommandPng(const std::filesystem::path& tempFolder, const std::string& caption,
                               const std::tm& localTime, const std::vector<unsigned char>& png,
                               std::filesystem::path& written, std::string& error);

} // namespace hlv
