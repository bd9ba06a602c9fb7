#pragma once
// The program's look: a light classic style with the window's Tahoma font.
class QApplication;

namespace corvelan::ui {

// Fusion with a light palette (button face (240, 240, 240)) and Tahoma 11 px
// as the application font. Tahoma comes from the system, else from Wine's
// compatible font files, else a sans font stands in for it (and for Arial).
// Call after the QApplication exists and before the main window is built.
// Sizes in this program are pixels: main must also switch off high-DPI
// scaling before the QApplication exists (QT_ENABLE_HIGHDPI_SCALING=0), or
// the window would be scaled on dense screens.
void ApplyClassicLook(QApplication& app);

}  // namespace corvelan::ui
