/*
 * Loads CLAP modules and drives one plug-in instance as a host would, so that tests can call it
 * step by step. An instance is created from a module's factory, then activated, processed,
 * deactivated and destroyed, and its destructor completes whatever steps are left. A single thread
 * can play both of CLAP's roles: a thread-local flag marks it as the audio thread while a block
 * runs. Parameter changes wait in a fixed input queue until a flush or block hands them over;
 * values the plug-in reports collect in an output queue until taken. Timers and requested
 * callbacks run only while runMainThread is called.
 */
#include "clap/ClapHost.h"

#include <clap/helpers/host.hxx>
#include <clap/helpers/plugin-proxy.hxx>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

// The .hxx headers hold the member definitions of these templates; instantiating them here emits
// that code once, for this misbehaviour and checking level, so that other sources can link against
// it.
template class clap::helpers::Host<tarven::testing::clap::misbehaviour, tarven::testing::clap::checking>;
template class clap::helpers::PluginProxy<tarven::testing::clap::misbehaviour, tarven::testing::clap::checking>;

namespace tarven::testing::clap
{
    namespace
    {
        thread_local bool onAudioThread = false;
        const auto mainThread = std::this_thread::get_id();   // the tests' own: the one that loads modules

        // Milliseconds of the steady clock, so a change of the system's time can neither hold back
        // a timer nor fire it early.
        int64_t nowMs()
        {
            return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
        }

        /** A host's stream over a state, handing over at most piece bytes a read. */
        struct ReadStream
        {
            const std::string& data;
            size_t piece;
            uint64_t length;
            int64_t claimedExtra;
            uint64_t position = 0;

            // The callback finds its object through ctx, which holds this object's own address, so
            // a copy's stream would still read from the original. With a piece of 3 and a length
            // of 8, reads return 3, 3, 2 and then 0.
            clap_istream stream { this, [] (const clap_istream* s, void* buffer, uint64_t size) -> int64_t {
                                     auto& self = *static_cast<ReadStream*> (s->ctx);
                                     const auto count = std::min ({ size, (uint64_t) self.piece, self.length - self.position });

                                     // Positions past the end of data, up to length, read as zero
                                     // bytes, which pads a state without building a longer string.
                                     for (uint64_t i = 0; i < count; ++i, ++self.position)
                                         static_cast<char*> (buffer)[i] = self.position < self.data.size() ? self.data[self.position] : 0;

                                     // claimedExtra makes a read report a different count from the
                                     // bytes really copied, as a faulty host might. The end of the
                                     // stream is still reported as a plain 0.
                                     return count > 0 ? (int64_t) count + self.claimedExtra : 0;
                                 } };
        };

        struct WriteStream
        {
            size_t piece;
            std::string written;

            // Takes at most piece bytes a call, so the plug-in has to offer the rest again: 10
            // bytes with a piece of 4 arrive as 4, 4 and 2.
            clap_ostream stream { this, [] (const clap_ostream* s, const void* buffer, uint64_t size) -> int64_t {
                                     auto& self = *static_cast<WriteStream*> (s->ctx);
                                     const auto count = std::min (size, (uint64_t) self.piece);
                                     self.written.append (static_cast<const char*> (buffer), count);
                                     return (int64_t) count;
                                 } };
        };
    }

    const Module* Module::load (const std::string& path, std::string& error)
    {
        // Modules stay loaded for the whole run, so a path's entry is initialised once however
        // many tests ask for it. Map nodes do not move, so pointers handed out earlier stay valid
        // when another module is added.
        static std::map<std::string, Module> loaded;

        if (const auto found = loaded.find (path); found != loaded.end())
            return &found->second;

        // RTLD_NOW resolves the module's functions here, so a missing symbol fails with a message
        // now and not in the middle of a test; RTLD_LOCAL keeps its symbols from being used by
        // modules loaded later.
        auto* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
        {
            error = dlerror();
            return nullptr;
        }

        Module module { path, static_cast<const clap_plugin_entry*> (dlsym (handle, "clap_entry")), nullptr };

        // The order matters: the version is checked before any function of the entry is called,
        // and init has to succeed before get_factory may be used.
        if (module.entry == nullptr || ! clap_version_is_compatible (module.entry->clap_version) || ! module.entry->init (path.c_str()))
        {
            error = path + " has no clap_entry this host can use";
            return nullptr;
        }

        module.factory = static_cast<const clap_plugin_factory*> (module.entry->get_factory (CLAP_PLUGIN_FACTORY_ID));

        if (module.factory == nullptr)
        {
            error = path + " has no plug-in factory";
            return nullptr;
        }

        return &loaded.emplace (path, module).first->second;
    }

    //==============================================================================================
    Instance::OnAudioThread::OnAudioThread() { onAudioThread = true; }
    // Clears the flag instead of restoring an earlier value, so these scopes must not be nested:
    // the inner one would end the role for both.
    Instance::OnAudioThread::~OnAudioThread() { onAudioThread = false; }

    bool Instance::threadCheckIsMainThread() const noexcept { return std::this_thread::get_id() == mainThread && ! onAudioThread; }
    bool Instance::threadCheckIsAudioThread() const noexcept { return onAudioThread; }

    // Without an id, the factory's first plug-in is taken. When creation or init fails, proxy
    // stays null, which the destructor relies on.
    Instance::Instance (const Module& module, const char* pluginId)
        : HostBase ("Tarven Holm test host", "Quellbrook Audio", "https://quellbrook.audio", "1")
    {
        if (pluginId == nullptr && module.factory->get_plugin_count (module.factory) > 0)
            pluginId = module.factory->get_plugin_descriptor (module.factory, 0)->id;

        const auto* created = pluginId != nullptr ? module.factory->create_plugin (module.factory, clapHost(), pluginId) : nullptr;

        if (created == nullptr)
            return;

        proxy = std::make_unique<PluginProxy> (*created, *this);

        // A plug-in whose init failed must still be destroyed. Resetting the proxy afterwards
        // keeps the destructor from destroying it a second time.
        if (! proxy->init())
        {
            proxy->destroy();
            proxy.reset();
            return;
        }

        for (const auto& info : parameters())
            cookies.emplace_back (info.id, info.cookie);

        // Both lists carry pointers into this instance, so it has to stay at its address for as
        // long as the plug-in may use them.
        input.list = { &input,
                       [] (const clap_input_events* list) { return static_cast<const InputEvents*> (list->ctx)->count; },
                       [] (const clap_input_events* list, uint32_t index) -> const clap_event_header* {
                           const auto& self = *static_cast<const InputEvents*> (list->ctx);
                           return index < self.count ? &self.events[index].header : nullptr;
                       } };
        output.list = { this, [] (const clap_output_events* list, const clap_event_header* event) {
                           static_cast<Instance*> (list->ctx)->pushOutput (event);
                           return true;
                       } };
    }

    Instance::~Instance()
    {
        if (proxy == nullptr)
            return;

        // CLAP's order of teardown: processing stops on the audio thread, then the plug-in is
        // deactivated, then destroyed. The call does nothing when processing never started.
        stopProcessing();

        if (active)
            deactivate();

        proxy->destroy();
    }

    //==============================================================================================
    std::vector<clap_param_info> Instance::parameters() const
    {
        std::vector<clap_param_info> infos (proxy->paramsCount());

        // An index the plug-in refuses leaves a zeroed entry, so positions in the result still
        // match the plug-in's indices.
        for (uint32_t i = 0; i < infos.size(); ++i)
            if (! proxy->paramsGetInfo (i, &infos[i]))
                infos[i] = {};

        return infos;
    }

    clap_id Instance::idOf (const std::string& name) const
    {
        for (const auto& info : parameters())
            if (name == info.name)
                return info.id;

        return CLAP_INVALID_ID;
    }

    double Instance::value (clap_id id) const
    {
        double value = -1.0;
        proxy->paramsGetValue (id, &value);
        return value;
    }

    std::string Instance::text (clap_id id, double value) const
    {
        char text[256] = {};
        return proxy->paramsValueToText (id, value, text, sizeof (text)) ? text : "(no text)";
    }

    // Flushes from the main thread, which CLAP allows only while the plug-in is inactive. The
    // queue is emptied first, so leftovers are not sent along, and again afterwards, so the first
    // block does not repeat these values.
    void Instance::setBeforeActivation (const std::vector<ParamValue>& values)
    {
        input.count = 0;

        for (const auto& v : values)
            queue (v);

        proxy->paramsFlush (&input.list, &output.list);
        input.count = 0;
    }

    std::optional<std::string> Instance::saveState (size_t pieceSize)
    {
        WriteStream out { pieceSize, {} };

        if (! proxy->stateSave (&out.stream))
            return std::nullopt;

        return out.written;
    }

    bool Instance::loadState (const std::string& state, size_t pieceSize, uint64_t length, int64_t claimedExtra)
    {
        // A length shorter than the state has no effect: for 100 bytes, a length of 0 still gives
        // 100, while 150 adds 50 zero bytes.
        ReadStream in { state, pieceSize, std::max ((uint64_t) state.size(), length), claimedExtra };
        const auto loaded = proxy->stateLoad (&in.stream);
        // Gives a callback requested during the load its turn before the caller looks at the
        // result.
        runMainThread();
        return loaded;
    }

    //==============================================================================================
    bool Instance::activate (double sampleRate, uint32_t maxFrames)
    {
        // Kept because process limits each block to the size promised to the plug-in here.
        maxBlock = maxFrames;
        active = proxy->activate (sampleRate, 1, maxFrames);
        return active;
    }

    void Instance::deactivate()
    {
        stopProcessing();
        proxy->deactivate();
        active = false;
    }

    uint32_t Instance::latency()
    {
        return proxy->canUseLatency() ? proxy->latencyGet() : 0;
    }

    void Instance::runMainThread (int milliseconds)
    {
        const auto end = nowMs() + milliseconds;

        // The body runs before the time is checked, so 0 milliseconds still makes one pass over
        // the callback and the timers.
        do
        {
            if (callbackRequested)
            {
                // Cleared before the call, so a request made from inside onMainThread survives
                // until the next pass.
                callbackRequested = false;
                proxy->onMainThread();
            }

            for (size_t i = 0; i < timers.size(); ++i)   // a timer may unregister itself
            {
                if (nowMs() >= timers[i].dueMs)
                {
                    // Set before the call, as the callback may remove this entry or make the
                    // vector reallocate. Counting from now avoids a burst after a delay: a 20 ms
                    // timer due at 100 but run at 135 is next due at 155.
                    timers[i].dueMs = nowMs() + timers[i].periodMs;
                    ++timerRuns;
                    proxy->timerSupportOnTimer (timers[i].id);
                }
            }

            if (milliseconds > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        } while (nowMs() < end);
    }

    bool Instance::guiRequestResize (uint32_t width, uint32_t height) noexcept
    {
        // Only records the request and accepts it; no window is resized here.
        resizeRequest = std::make_pair (width, height);
        return true;
    }

    void Instance::logLog (clap_log_severity severity, const char* message) const noexcept
    {
        std::fprintf (stderr, "CLAP log (%d): %s\n", (int) severity, message);
    }

    bool Instance::timerSupportRegisterTimer (uint32_t periodMs, clap_id* timerId) noexcept
    {
        *timerId = nextTimerId++;
        // A period of 0 is due at once and then repeats every millisecond at the most, since the
        // stored period is at least 1.
        timers.push_back ({ *timerId, std::max (periodMs, 1u), nowMs() + periodMs });
        return true;
    }

    bool Instance::timerSupportUnregisterTimer (clap_id timerId) noexcept
    {
        const auto found = std::find_if (timers.begin(), timers.end(), [timerId] (const Timer& t) { return t.id == timerId; });

        if (found == timers.end())
            return false;

        timers.erase (found);
        return true;
    }

    //==============================================================================================
    bool Instance::queue (ParamValue value) noexcept
    {
        // The array has a fixed size, so queueing does not allocate; a full queue refuses the
        // value with false.
        if (input.count >= maxEvents)
            return false;

        auto& event = input.events[input.count++];
        event = {};
        // The last 0 is the sample offset: each queued change applies from the block's first
        // frame. The -1 fields below address no particular note, port, channel or key, so the
        // change is for the whole plug-in.
        event.header = { sizeof (clap_event_param_value), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        event.param_id = value.id;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = value.value;

        // The cookie the plug-in gave this parameter, as a host passes it back.
        for (const auto& [id, cookie] : cookies)
            if (id == value.id)
                event.cookie = cookie;

        return true;
    }

    clap_process_status Instance::process (const float* const* in, float* const* out, uint32_t frames) noexcept
    {
        const OnAudioThread audioThread;

        // Activation does not start processing; the first block does, because CLAP wants that call
        // on the audio thread.
        if (! processing)
            processing = proxy->startProcessing();

        for (uint32_t ch = 0; ch < channels; ++ch)
        {
            // CLAP's buffer struct has non-const pointers for inputs too, hence the cast. A caller
            // may pass the same channels as in and out to process in place.
            inputPointers[ch] = const_cast<float*> (in[ch]);
            outputPointers[ch] = out[ch];
        }

        inputBuffer = { inputPointers.data(), nullptr, channels, 0, 0 };
        outputBuffer = { outputPointers.data(), nullptr, channels, 0, 0 };

        clap_process block {};
        block.steady_time = steadyTime;
        // After an activation with 480 frames, a call with 512 processes 480, and steadyTime
        // advances by 480 as well.
        block.frames_count = std::min (frames, maxBlock);
        block.audio_inputs = &inputBuffer;
        block.audio_outputs = &outputBuffer;
        block.audio_inputs_count = 1;
        block.audio_outputs_count = 1;
        block.in_events = &input.list;
        block.out_events = &output.list;

        const auto status = proxy->process (&block);
        steadyTime += block.frames_count;
        // Each queued change reaches one block only. The output queue is not cleared here: it
        // gathers values over several blocks until takeOutputValues.
        input.count = 0;
        return status;
    }

    void Instance::stopProcessing() noexcept
    {
        if (! processing)
            return;

        const OnAudioThread audioThread;
        proxy->stopProcessing();
        processing = false;
    }

    void Instance::pushOutput (const clap_event_header* event) noexcept
    {
        // An event type has meaning only within its space, so both are checked before the cast
        // below. Other events, and values that no longer fit, are dropped, though the plug-in is
        // told they were accepted.
        if (event->space_id == CLAP_CORE_EVENT_SPACE_ID && event->type == CLAP_EVENT_PARAM_VALUE && output.count < output.values.size())
        {
            const auto& value = *reinterpret_cast<const clap_event_param_value*> (event);
            output.values[output.count++] = { value.param_id, value.value };
        }
    }

    std::vector<ParamValue> Instance::takeOutputValues()
    {
        std::vector<ParamValue> values (output.values.begin(), output.values.begin() + output.count);
        // Resetting the count is enough to empty the queue, as entries beyond it are not read.
        output.count = 0;
        return values;
    }
}
