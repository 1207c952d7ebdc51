// libFuzzer target for the form reader: any text as the main window's form
// description. The real window class is built from it on the headless
// backend; a clean refusal (a vcl::Exception) is fine, anything else is not.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/Unit1.h"
#include "vcl/Resources.h"
#include "vcl/backend/headless/HeadlessBackend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vcl::ResourceData original = vcl::GetResource("TFORM1");
    vcl::RegisterResource("TFORM1", data, size);
    vcl::Application->Reset(std::make_unique<vcl::HeadlessBackend>());
    SetRandomSeed(1);
    try {
        vcl::Application->CreateForm(Form1);
    } catch (const vcl::Exception&) {
    }
    vcl::Application->Reset(nullptr);
    Form1 = nullptr;
    vcl::RegisterResource("TFORM1", original.data, original.size);
    return 0;
}
