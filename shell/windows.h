#pragma once
// One window at a time: showing a window by name creates it and runs its load handler before the
// call returns; unloading runs its unload handler and drops it, so the next showing builds it
// afresh. The program ends once no window is loaded.
#include <QString>
#include <functional>
#include <memory>

namespace kiwaro::shell {

class Window;
using WindowFactory = std::function<std::unique_ptr<Window>()>;

// Each window module registers its windows ("Word", "Shz01" … "Shz06", "Setting", "About").
void RegisterWindow(const QString& name, WindowFactory factory);
// Shows the window, creating and loading it first when it is not loaded. Failure for a name
// that no module registered.
Window& ShowWindow(const QString& name);
// Runs the unload handler, hides the window and drops it (the object goes once control is back
// in the event loop). Nothing happens when it is not loaded.
void UnloadWindow(const QString& name);
// The loaded window of that name, or nullptr.
Window* LoadedWindow(const QString& name);
int LoadedWindowCount();
// What happens when the last window has unloaded; by default the application's event loop ends.
void SetOnLastWindowUnloaded(std::function<void()> action);

}  // namespace kiwaro::shell
