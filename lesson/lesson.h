#pragma once
// The six lesson windows "Shz01" … "Shz06", one for each grade.
namespace kiwaro::lesson {

// Registers the six windows with the window registry; the program calls it once at start.
void RegisterLessonWindows();

}  // namespace kiwaro::lesson
