#pragma once
// Creating an object by ProgID and calling its methods by name, for the windows.
#include <QString>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/com/variant.h"

namespace kiwaro::com {

class IDispatch;
struct LoadedServer;

// A created object's dispatch interface. Released on destruction or by Release(); its library
// stays loaded until FreeUnusedLibraries finds no object of it alive.
class Object {
public:
    Object() = default;
    Object(Object&& other) noexcept;
    Object& operator=(Object&& other) noexcept;
    ~Object();
    void Release();
    explicit operator bool() const { return dispatch_ != nullptr; }
    // The library file the object was made from, as registered; empty for no object.
    std::filesystem::path ServerFile() const;

private:
    friend Object CreateObject(const QString& progId);
    friend Variant CallByName(Object& object, const QString& method, std::vector<Variant> args);
    std::shared_ptr<LoadedServer> server_;
    IDispatch* dispatch_ = nullptr;
};

// Throws kiwaro::Failure ("Cannot create object …": not registered, library missing or damaged,
// entry point missing) with the result code.
Object CreateObject(const QString& progId);

// Throws kiwaro::Failure ("Type mismatch", "Overflow", "Unknown name …") with the result code.
Variant CallByName(Object& object, const QString& method, std::vector<Variant> args);

// An argument holding text, such as a movie id "101".
Variant TextArgument(const QString& text);

// Unloads the server libraries that have no live object and allow it.
void FreeUnusedLibraries();

}  // namespace kiwaro::com
