// libFuzzer target: arbitrary property values for the LV2 plug-in's state:restore, as a host
// hands them over from a saved session or preset. The LV2 module of this build is loaded and
// instantiated as a host does it; its state interface restores from the input and saves again.
// Nothing may crash, abort (an exception through the C interface) or trip a sanitizer, and a
// restore the plug-in refuses must leave what it saves as it was.
//
// The input's first byte says what the host hands over: bit 0, a program number (the next four
// bytes, as an Int atom); bit 1, a StateString that is not a String atom. The rest is the
// StateString's value, as many bytes as there are (not necessarily ending in a zero byte).

#include "fuzz/FuzzTarget.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "%s\n", what);
        std::abort();
    }

    std::map<std::string, LV2_URID> urids;

    LV2_URID map (LV2_URID_Map_Handle, const char* uri)
    {
        return urids.emplace (uri, (LV2_URID) urids.size() + 1).first->second;
    }

    LV2_URID_Map mapFeature { nullptr, map };
    const int32_t maxBlockLength = 512;

    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    const LV2_State_Interface* stateInterface = nullptr;

    LV2_URID stateKey, programKey, atomString, atomInt;

    /** What the host hands the plug-in's retrieve calls. */
    struct Properties
    {
        const void* state = nullptr;
        size_t stateSize = 0;
        uint32_t stateType = 0;
        bool hasProgram = false;
        int32_t program = 0;
    };

    const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& properties = *static_cast<const Properties*> (handle);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

        if (key == programKey && properties.hasProgram)
        {
            *size = sizeof (int32_t);
            *type = atomInt;
            return &properties.program;
        }

        if (key == stateKey && properties.state != nullptr)
        {
            *size = properties.stateSize;
            *type = properties.stateType;
            return properties.state;
        }

        return nullptr;
    }

    LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
    {
        if (key == stateKey)
            static_cast<std::string*> (handle)->assign (static_cast<const char*> (value), size);

        return LV2_STATE_SUCCESS;
    }

    std::string saved()
    {
        std::string text;
        stateInterface->save (instance, store, &text, 0, nullptr);
        return text;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The module stays loaded and the instance alive until the process ends, as in a host.
    auto* handle = dlopen (TARVEN_LV2_BUNDLE "/libTarvenHolm.so", RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        fail (dlerror());

    using GetDescriptor = const LV2_Descriptor* (*) (uint32_t);
    const auto getDescriptor = reinterpret_cast<GetDescriptor> (dlsym (handle, "lv2_descriptor"));
    descriptor = getDescriptor != nullptr ? getDescriptor (0) : nullptr;

    if (descriptor == nullptr)
        fail ("not an LV2 module");

    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, map (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (nullptr, LV2_ATOM__Int), &maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapping { LV2_URID__map, &mapFeature };
    const LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature optionList { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature* features[] = { &mapping, &bounded, &optionList, nullptr };

    instance = descriptor->instantiate (descriptor, 48000.0, TARVEN_LV2_BUNDLE, features);
    stateInterface = instance != nullptr && descriptor->extension_data != nullptr
                         ? static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface))
                         : nullptr;

    if (stateInterface == nullptr)
        fail ("cannot instantiate the plug-in with a state interface");

    const std::string uri = descriptor->URI;
    stateKey = map (nullptr, (uri + ":StateString").c_str());
    programKey = map (nullptr, (uri + ":Program").c_str());
    atomString = map (nullptr, LV2_ATOM__String);
    atomInt = map (nullptr, LV2_ATOM__Int);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    Properties properties;
    const auto what = data[0];
    size_t used = 1;

    if ((what & 1) != 0 && size >= 5)
    {
        properties.hasProgram = true;
        std::memcpy (&properties.program, data + 1, sizeof (int32_t));
        used = 5;
    }

    // The value in a block of its own, so that a read past its end is seen.
    const std::vector<uint8_t> value (data + used, data + size);
    properties.state = value.data();
    properties.stateSize = value.size();
    properties.stateType = (what & 2) != 0 ? atomInt : atomString;

    const auto before = saved();

    if (stateInterface->restore (instance, retrieve, &properties, 0, nullptr) != LV2_STATE_SUCCESS && saved() != before)
        fail ("a refused state changed what the plug-in saves");

    return 0;
}
