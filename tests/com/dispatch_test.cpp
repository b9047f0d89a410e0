/*
 * Tests a dispatch server built from a constant description with one method, SaveShz01, which
 * takes one 16-bit integer and is bound to Record. The tests look the method up by name, call it
 * through Invoke with text arguments that must be converted first, query interfaces, and drive the
 * class factory while watching whether the module may unload. Held releases each created object,
 * so the live count returns to zero between tests; the class factory test relies on that.
 */
#include <gtest/gtest.h>

#include "platform/com/server.h"

namespace kiwaro::com {
namespace {

// Written by Record; tests reset calls before counting how often the method ran.
int calls = 0;
std::int16_t lastArgument = 0;

void Record(std::span<const Variant> args, Variant& result) {
    ++calls;
    // Reads the argument as int16 directly, so the dispatcher must have converted it before the
    // call.
    lastArgument = *args[0].get<std::int16_t>();
    // The result is an int32 of twice the argument, e.g. 101 gives 202.
    result = Variant(std::int32_t{lastArgument} * 2);
}

constexpr VarType kOneInt16[] = {VarType::kInt16};
// 0x60030000 is the id GetIdOfName must return and Invoke must accept.
constexpr server::Method kMethods[] = {{u"SaveShz01", 0x60030000, kOneInt16, &Record}};
constexpr server::Description kServer{"Test.hz1",
                                      "hz1",
                                      "_hz1",
                                      "TEST",
                                      "1.0",
                                      GuidLiteral("{11111111-2222-3333-4444-555555555555}"),
                                      GuidLiteral("{11111111-2222-3333-4444-555555555556}"),
                                      GuidLiteral("{11111111-2222-3333-4444-555555555557}"),
                                      kMethods};

// Holds one reference and releases it.
struct Held {
    // The owned reference. Clearing p after an explicit Release stops the destructor from
    // releasing it a second time.
    IDispatch* p;
    ~Held() {
        if (p) p->Release();
    }
};

TEST(Dispatch, FindsMembersByNameWithoutRegardToCase) {
    Held object{server::NewObject(kServer)};
    for (const char16_t* name : {u"SaveShz01", u"saveshz01", u"SAVESHZ01"}) {
        DispId id = 0;
        EXPECT_EQ(object.p->GetIdOfName(name, &id), kOk);
        EXPECT_EQ(id, 0x60030000);
    }
    DispId id = 0;
    // Case is ignored but length is not: a different digit, a prefix, a longer name and the empty
    // name are all unknown.
    for (const char16_t* name : {u"SaveShz02", u"SaveShz0", u"SaveShz011", u""}) {
        EXPECT_EQ(object.p->GetIdOfName(name, &id), kUnknownName);
    }
}

TEST(Dispatch, ConvertsArgumentsBeforeTheMethodRuns) {
    Held object{server::NewObject(kServer)};
    calls = 0;
    Variant result;
    std::uint32_t bad = 99;
    // Spaces around the digits are accepted: " 101 " converts to 101.
    const Variant text(std::u16string(u" 101 "));
    ASSERT_EQ(object.p->Invoke(0x60030000, &text, 1, &result, &bad), kOk);
    EXPECT_EQ(lastArgument, 101);
    EXPECT_EQ(result, Variant(std::int32_t{202}));

    const Variant mismatch(std::u16string(u"abc")), overflow(std::u16string(u"40000"));
    EXPECT_EQ(object.p->Invoke(0x60030000, &mismatch, 1, &result, &bad), kTypeMismatch);
    // On a conversion failure, bad is set to the index of the failing argument, here 0.
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(object.p->Invoke(0x60030000, &overflow, 1, &result, &bad), kOverflow);
    // With one parameter declared, both zero and two arguments are refused before conversion.
    EXPECT_EQ(object.p->Invoke(0x60030000, nullptr, 0, &result, &bad), kBadParamCount);
    const Variant two[] = {text, text};
    EXPECT_EQ(object.p->Invoke(0x60030000, two, 2, &result, &bad), kBadParamCount);
    EXPECT_EQ(object.p->Invoke(0x60030001, &text, 1, &result, &bad), kMemberNotFound);
    // calls is 1 because only the first Invoke reached Record.
    EXPECT_EQ(calls, 1);  // none of the failed calls ran the method
}

TEST(Dispatch, AnswersForItsInterfacesOnly) {
    Held object{server::NewObject(kServer)};
    for (const Guid& iid : {kIidUnknown, kIidDispatch, kServer.interfaceId}) {
        void* out = nullptr;
        ASSERT_EQ(object.p->QueryInterface(iid, &out), kOk);
        EXPECT_EQ(out, object.p);
        // Each successful query adds a reference, released here to keep the count balanced.
        object.p->Release();
    }
    // out starts non-null to show that a refused query clears it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(object.p->QueryInterface(kIidClassFactory, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
}

TEST(ClassFactory, MakesObjectsAndCountsThemForUnloading) {
    ASSERT_EQ(server::CanUnloadNow(), kOk);
    void* out = nullptr;
    // An interface id is not a class id, so no factory is given.
    EXPECT_EQ(server::GetClassObject(kServer, &kServer.interfaceId, &kIidClassFactory, &out), kClassNotAvailable);
    ASSERT_EQ(server::GetClassObject(kServer, &kServer.classId, &kIidClassFactory, &out), kOk);
    auto* factory = static_cast<IClassFactory*>(out);
    // A live factory alone is enough to keep the module loaded.
    EXPECT_EQ(server::CanUnloadNow(), kFalse);

    void* made = nullptr;
    Held dummy{server::NewObject(kServer)};
    // A non-null outer object asks for aggregation, which is refused.
    EXPECT_EQ(factory->CreateInstance(dummy.p, kIidDispatch, &made), kNoAggregation);
    ASSERT_EQ(factory->CreateInstance(nullptr, kIidDispatch, &made), kOk);
    EXPECT_EQ(factory->CreateInstance(nullptr, kIidClassFactory, &out), kNoInterface);
    static_cast<IDispatch*>(made)->Release();
    dummy.p->Release();
    dummy.p = nullptr;
    // A lock keeps the module loaded even after the objects are gone. Only unlocking and releasing
    // the factory bring back kOk.
    factory->LockServer(true);
    EXPECT_EQ(server::CanUnloadNow(), kFalse);
    factory->LockServer(false);
    factory->Release();
    EXPECT_EQ(server::CanUnloadNow(), kOk);
}

}  // namespace
}  // namespace kiwaro::com
