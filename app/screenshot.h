// PNG pictures of the editor: the web view's area of the main window as the view draws itself
// (not the screen's pixels there), encoded with stb_image_write.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace hlv {

// Writes the widget's area as an RGBA PNG. False (with the reason) when the widget is not
// shown, has no area, could not be read back, or the file could not be written.
bool CaptureWindowPng(GtkWidget* widget, const std::filesystem::path& path, std::string& error);

// Where the Screenshot window command writes: the temporary folder, the caption ("Halvora" or
// "Halvora FX"), "_screenshot_" and the local time as YYYYMMDD_HHMMSS, ".png".
std::filesystem::path ScreenshotCommandPath(const std::filesystem::path& tempFolder, const std::string& caption,
                                            const std::tm& localTime);

} // namespace hlv
