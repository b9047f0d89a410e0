#pragma once
// One QApplication for the whole test program, made on first use (tests run offscreen).
#include <QApplication>

namespace kiwaro::testing {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "art_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qApp ? static_cast<QApplication*>(qApp) : new QApplication(argc, argv);
    return *app;
}

}  // namespace kiwaro::testing
