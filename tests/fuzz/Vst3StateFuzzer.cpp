// libFuzzer target: arbitrary bytes as the state a VST3 host hands the plug-in (a project, the
// component chunk of a .vstpreset). The VST3 module of this build is loaded as a host loads it,
// and the bytes go to the component's setState and then the controller's setComponentState,
// through the wrapper's own reading of the stream and of the data it appends to ours. Nothing may
// crash or trip a sanitizer, a state the component refuses must leave the parameters' values as
// they were, and the bytes must load the same values whether the host's stream tells its size
// and hands everything over at once or tells no size and hands over five bytes a read.

#include "fuzz/FuzzTarget.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
    bool same (const TUID a, const TUID b)
    {
        return std::memcmp (a, b, sizeof (TUID)) == 0;
    }

    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "%s\n", what);
        std::abort();
    }

    /** The host's stream over the input. */
    class InputStream : public IBStream, public ISizeableStream
    {
    public:
        InputStream (const uint8_t* d, size_t n, bool tellsItsSize, int32 pieceSize)
            : data (d), size ((int64) n), sized (tellsItsSize), piece (pieceSize) {}

        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            if (same (iid, FUnknown_iid) || same (iid, IBStream_iid))
                *obj = static_cast<IBStream*> (this);
            else if (sized && same (iid, ISizeableStream_iid))
                *obj = static_cast<ISizeableStream*> (this);
            else
                return (*obj = nullptr), kNoInterface;

            return kResultOk;
        }

        uint32 PLUGIN_API addRef() override { return 1; }   // on the fuzzer's stack
        uint32 PLUGIN_API release() override { return 1; }

        tresult PLUGIN_API read (void* buffer, int32 wanted, int32* got) override
        {
            const auto count = (int32) std::max<int64> (0, std::min<int64> ({ (int64) wanted, (int64) piece, size - position }));
            std::memcpy (buffer, data + position, (size_t) count);
            position += count;

            if (got != nullptr)
                *got = count;

            return kResultOk;
        }

        tresult PLUGIN_API write (void*, int32, int32*) override { return kNotImplemented; }

        tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
        {
            const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position
                                                                          : size;
            position = std::clamp<int64> (base + pos, 0, size);

            if (result != nullptr)
                *result = position;

            return kResultTrue;
        }

        tresult PLUGIN_API tell (int64* pos) override
        {
            *pos = position;
            return kResultTrue;
        }

        tresult PLUGIN_API getStreamSize (int64& result) override
        {
            result = size;
            return kResultOk;
        }

        tresult PLUGIN_API setStreamSize (int64) override { return kNotImplemented; }

    private:
        const uint8_t* data;
        const int64 size;
        const bool sized;
        const int32 piece;
        int64 position = 0;
    };

    /** Where the component writes its state. */
    class OutputStream : public IBStream
    {
    public:
        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
        {
            if (! same (iid, FUnknown_iid) && ! same (iid, IBStream_iid))
                return (*obj = nullptr), kNoInterface;

            *obj = this;
            return kResultOk;
        }

        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
        tresult PLUGIN_API read (void*, int32, int32*) override { return kNotImplemented; }
        tresult PLUGIN_API seek (int64, int32, int64*) override { return kNotImplemented; }

        tresult PLUGIN_API tell (int64* pos) override
        {
            *pos = (int64) bytes.size();
            return kResultTrue;
        }

        tresult PLUGIN_API write (void* buffer, int32 count, int32* done) override
        {
            bytes.append (static_cast<const char*> (buffer), (size_t) std::max (count, 0));

            if (done != nullptr)
                *done = count;

            return kResultOk;
        }

        std::string bytes;
    };

    struct Plugin
    {
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
    };

    Plugin plugin;

    template <typename Interface>
    Interface* queryFrom (FUnknown* object, const TUID iid)
    {
        void* result = nullptr;
        return object != nullptr && object->queryInterface (iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
    }

    std::string stateOf (Vst::IComponent& component)
    {
        OutputStream out;
        component.getState (&out);
        return out.bytes;
    }

    /** Every parameter's value as the controller has it (from the processor, after setComponentState). */
    std::vector<double> valuesOf (Vst::IEditController& controller)
    {
        std::vector<double> values;

        for (int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controller.getParameterInfo (i, info);
            values.push_back (controller.getParamNormalized (info.id));
        }

        return values;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The module stays loaded until the process ends, as in a host.
    auto* handle = dlopen (TARVEN_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        fail (dlerror());

    using Entry = bool (*) (void*);
    using GetFactory = IPluginFactory* (*) ();
    const auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
    const auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));

    if (entry == nullptr || getFactory == nullptr || ! entry (handle))
        fail ("not a VST3 module");

    auto* factory = getFactory();

    for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
    {
        PClassInfo info {};
        factory->getClassInfo (i, &info);

        if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (reinterpret_cast<FIDString> (info.cid), reinterpret_cast<FIDString> (Vst::IComponent_iid),
                                     reinterpret_cast<void**> (&plugin.component));
        else if (std::strcmp (info.category, kVstComponentControllerClass) == 0)
            factory->createInstance (reinterpret_cast<FIDString> (info.cid), reinterpret_cast<FIDString> (Vst::IEditController_iid),
                                     reinterpret_cast<void**> (&plugin.controller));
    }

    if (plugin.component == nullptr || plugin.controller == nullptr
        || plugin.component->initialize (nullptr) != kResultOk || plugin.controller->initialize (nullptr) != kResultOk)
        fail ("cannot create the component and its controller");

    // Connected as a host connects them: the controller finds the processor through the component.
    auto* componentPoint = queryFrom<Vst::IConnectionPoint> (plugin.component, Vst::IConnectionPoint_iid);
    auto* controllerPoint = queryFrom<Vst::IConnectionPoint> (plugin.controller, Vst::IConnectionPoint_iid);

    if (componentPoint == nullptr || controllerPoint == nullptr)
        fail ("no connection points");

    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto load = [] (const uint8_t* bytes, size_t length, bool sized) {
        InputStream stream (bytes, length, sized, sized ? 1 << 30 : 5);
        const auto result = plugin.component->setState (&stream);
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        plugin.controller->setComponentState (&stream);
        return result;
    };

    const auto state = stateOf (*plugin.component);
    const auto before = valuesOf (*plugin.controller);

    const auto result = load (data, size, true);
    const auto after = valuesOf (*plugin.controller);

    if (result != kResultTrue && after != before)
        fail ("a refused state changed the plug-in's values");

    // Back to the state from before (one the plug-in wrote itself), then the same bytes in pieces.
    load (reinterpret_cast<const uint8_t*> (state.data()), state.size(), true);

    if (valuesOf (*plugin.controller) != before)
        fail ("the plug-in's own state did not load");

    if (load (data, size, false) != result || valuesOf (*plugin.controller) != after)
        fail ("the same state loaded otherwise when handed over in pieces");

    return 0;
}
