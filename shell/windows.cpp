/*
 * Keeps one process-wide registry of window factories and of loaded windows, each keyed by name.
 * ShowWindow either brings a loaded window forward or builds one from its factory, registers it,
 * runs Load and shows it only if Load left it loaded. UnloadWindow marks the window, runs Unload
 * under Trap, removes it from the map, hides it and schedules its deletion, then runs the
 * last-window action once the map is empty.
 */
#include <QCoreApplication>
#include <QHash>
#include <map>

#include "platform/failure/failure.h"
#include "shell/frame.h"
#include "shell/window.h"
#include "shell/windows.h"

namespace kiwaro::shell {

// A friend of Window, so it can set the window's private name and unloading flag.
class WindowRegistry {
public:
    static WindowRegistry& Get() {
        static WindowRegistry registry;
        return registry;
    }

    std::map<QString, WindowFactory> factories;
    std::map<QString, std::unique_ptr<Window>> loaded;
    // Queued, so the event loop ends only after the current handler has returned to it.
    std::function<void()> onLastUnloaded = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    };

    static void SetName(Window& w, const QString& name) { w.name_ = name; }
    // Set before Unload runs, so a closeEvent raised while unloading does not call UnloadWindow a
    // second time.
    static void SetUnloading(Window& w) { w.unloading_ = true; }
};

void RegisterWindow(const QString& name, WindowFactory factory) {
    WindowRegistry::Get().factories[name] = std::move(factory);
}

Window& ShowWindow(const QString& name) {
    auto& reg = WindowRegistry::Get();
    // An already loaded window is raised and activated, and its Load is not run again.
    if (auto it = reg.loaded.find(name); it != reg.loaded.end()) {
        it->second->showFullScreen();
        it->second->raise();
        it->second->activateWindow();
        return *it->second;
    }
    const auto factory = reg.factories.find(name);
    if (factory == reg.factories.end()) throw Failure(QStringLiteral("窗口 %1 不存在").arg(name));
    std::unique_ptr<Window> made = factory->second();
    Window& window = *made;
    WindowRegistry::SetName(window, name);
    window.setObjectName(name);
    // Loaded before the load handler runs, so that a handler may already unload or show others.
    reg.loaded[name] = std::move(made);
    window.Load();
    // Compared by pointer, because Load may have unloaded this window already.
    if (LoadedWindow(name) == &window) {
        window.showFullScreen();
        window.activateWindow();
    }
    return window;
}

void UnloadWindow(const QString& name) {
    auto& reg = WindowRegistry::Get();
    const auto it = reg.loaded.find(name);
    if (it == reg.loaded.end()) return;
    Window* window = it->second.get();
    WindowRegistry::SetUnloading(*window);
    // An unload step that fails is reported; the window goes all the same.
    Trap([window] { window->Unload(); });
    // The handler that asked may still be running inside this window: the object goes later.
    std::unique_ptr<Window> dropped = std::move(reg.loaded[name]);
    reg.loaded.erase(name);
    dropped->hide();
    dropped.release()->deleteLater();
    if (reg.loaded.empty() && reg.onLastUnloaded) reg.onLastUnloaded();
}

Window* LoadedWindow(const QString& name) {
    auto& reg = WindowRegistry::Get();
    const auto it = reg.loaded.find(name);
    return it == reg.loaded.end() ? nullptr : it->second.get();
}

int LoadedWindowCount() { return static_cast<int>(WindowRegistry::Get().loaded.size()); }

void SetOnLastWindowUnloaded(std::function<void()> action) { WindowRegistry::Get().onLastUnloaded = std::move(action); }

}  // namespace kiwaro::shell
