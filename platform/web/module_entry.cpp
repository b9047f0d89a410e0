// The ad browser module's one entry: the program makes the panel's controls through it.
#include "platform/web/web.h"

namespace {

const kiwaro::web::ControlMaker kMaker{
    [] { return static_cast<kiwaro::web::TransferControl*>(new kiwaro::web::Transfer); },
    [](QWidget* parent) { return static_cast<kiwaro::web::PageControl*>(new kiwaro::web::PageView(parent)); },
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const kiwaro::web::ControlMaker* kiwaro_ad_browser() { return &kMaker; }
