#pragma once

// A small CLAP host for the tests and the benchmarks, made of the vendored CLAP headers and
// clap-helpers: it loads a .clap module as a host does (dlopen, clap_entry, the plug-in factory) and
// runs one instance of its plug-in from the thread that made it, the calls a host makes on its
// audio thread marked as made there. clap-helpers checks every call both ways at its strictest and
// ends the process at any misuse, the host's or the plug-in's. Nothing on the audio path allocates.

#include <clap/clap.h>
#include <clap/helpers/host.hh>
#include <clap/helpers/plugin-proxy.hh>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarven::testing::clap
{
    constexpr auto misbehaviour = ::clap::helpers::MisbehaviourHandler::Terminate;
    constexpr auto checking = ::clap::helpers::CheckingLevel::Maximal;
    using HostBase = ::clap::helpers::Host<misbehaviour, checking>;
    using PluginProxy = ::clap::helpers::PluginProxy<misbehaviour, checking>;

    /** A loaded module, its entry initialised: loaded once and kept for the life of the process,
        as JUCE inside a module does not take being unloaded and loaded again. */
    struct Module
    {
        std::string path;
        const clap_plugin_entry* entry = nullptr;
        const clap_plugin_factory* factory = nullptr;

        /** The module at path, or nullptr with the reason in error. */
        static const Module* load (const std::string& path, std::string& error);
    };

    /** A parameter's value at the start of the next block (a plain value: a choice's index). */
    struct ParamValue
    {
        clap_id id;
        double value;
    };

    /** One instance of a module's plug-in, with this host around it. */
    class Instance : public HostBase
    {
    public:
        static constexpr uint32_t channels = 2;   // the plug-in's main ports are stereo
        static constexpr size_t maxEvents = 64;

        /** The module's plug-in with the given id (the first of its factory when none). */
        explicit Instance (const Module& module, const char* pluginId = nullptr);
        ~Instance() override;

        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

        bool created() const noexcept { return proxy != nullptr; }
        const clap_plugin_descriptor& descriptor() const noexcept { return *proxy->clapPlugin()->desc; }
        PluginProxy& plugin() noexcept { return *proxy; }

        //==========================================================================================
        // Main thread.

        std::vector<clap_param_info> parameters() const;

        /** The id of the parameter with this name; CLAP_INVALID_ID if none has it. */
        clap_id idOf (const std::string& name) const;

        double value (clap_id id) const;
        std::string text (clap_id id, double value) const;

        /** Sets values through params.flush, as a host does while the plug-in is inactive. */
        void setBeforeActivation (const std::vector<ParamValue>& values);

        /** The state the plug-in saves, written to the host in pieces of at most pieceSize bytes;
            nothing if the save fails. */
        std::optional<std::string> saveState (size_t pieceSize = SIZE_MAX);

        /** Hands the plug-in a state, at most pieceSize bytes a read; after the data, the stream
            goes on with zeros up to length bytes in all (when longer than the data). A read that
            answers claimedExtra bytes more than it gave stands for a host that miscounts. */
        bool loadState (const std::string& state, size_t pieceSize = SIZE_MAX, uint64_t length = 0, int64_t claimedExtra = 0);

        bool activate (double sampleRate, uint32_t maxFrames);
        void deactivate();
        bool isActive() const noexcept { return active; }

        /** The latency the plug-in reports (while active). */
        uint32_t latency();

        /** Calls on_main_thread if the plug-in asked for it, and each registered timer whose period
            has passed; for milliseconds, sleeping between rounds, or once when 0. */
        void runMainThread (int milliseconds = 0);

        /** How many times the plug-in's timers have run. */
        int timerCalls() const noexcept { return timerRuns; }
        int timersRegistered() const noexcept { return (int) timers.size(); }

        /** The size the plug-in last asked its window to take (gui.request_resize). */
        std::optional<std::pair<uint32_t, uint32_t>> requestedSize() const noexcept { return resizeRequest; }

        //==========================================================================================
        // The audio thread (start_processing on the first block). The block's events are the
        // values queued since the last one, all at its first frame.

        /** Queues a value for the next block (on the main thread); false when the queue is full. */
        bool queue (ParamValue value) noexcept;

        /** Processes frames (at most the activated maximum) from in to out, channels each; in and
            out may be the same buffers. */
        clap_process_status process (const float* const* in, float* const* out, uint32_t frames) noexcept;

        /** stop_processing, as a host does before it deactivates; process starts again. */
        void stopProcessing() noexcept;

        /** The parameter values the plug-in sent out in its blocks and flushes since the last call. */
        std::vector<ParamValue> takeOutputValues();

        //==========================================================================================
        bool threadCheckIsMainThread() const noexcept override;
        bool threadCheckIsAudioThread() const noexcept override;

    protected:
        void requestRestart() noexcept override { restartRequested = true; }
        void requestProcess() noexcept override {}
        void requestCallback() noexcept override { callbackRequested = true; }

        bool implementsGui() const noexcept override { return true; }
        bool guiRequestResize (uint32_t width, uint32_t height) noexcept override;
        bool guiRequestShow() noexcept override { return true; }
        bool guiRequestHide() noexcept override { return true; }

        bool implementsLatency() const noexcept override { return true; }
        void latencyChanged() noexcept override { ++latencyChanges; }

        bool implementsLog() const noexcept override { return true; }
        void logLog (clap_log_severity severity, const char* message) const noexcept override;

        bool implementsParams() const noexcept override { return true; }
        void paramsRescan (clap_param_rescan_flags) noexcept override {}
        void paramsClear (clap_id, clap_param_clear_flags) noexcept override {}
        void paramsRequestFlush() noexcept override { flushRequested = true; }

        bool implementsState() const noexcept override { return true; }
        void stateMarkDirty() noexcept override {}

        bool implementsTimerSupport() const noexcept override { return true; }
        bool timerSupportRegisterTimer (uint32_t periodMs, clap_id* timerId) noexcept override;
        bool timerSupportUnregisterTimer (clap_id timerId) noexcept override;

    private:
        /** The calls made on the host's audio thread are marked for the thread checks while they run. */
        struct OnAudioThread
        {
            OnAudioThread();
            ~OnAudioThread();
        };

        struct Timer
        {
            clap_id id;
            uint32_t periodMs;
            int64_t dueMs;
        };

        struct InputEvents
        {
            clap_input_events list;
            std::array<clap_event_param_value, maxEvents> events;
            uint32_t count = 0;
        };

        struct OutputEvents
        {
            clap_output_events list;
            std::array<ParamValue, 1024> values;
            uint32_t count = 0;
        };

        void pushOutput (const clap_event_header* event) noexcept;

        std::unique_ptr<PluginProxy> proxy;
        std::vector<std::pair<clap_id, void*>> cookies;   // each parameter's, as the plug-in gave it
        bool active = false, processing = false;
        uint32_t maxBlock = 0;
        int64_t steadyTime = 0;

        InputEvents input;
        OutputEvents output;
        std::array<float*, channels> inputPointers {}, outputPointers {};
        clap_audio_buffer inputBuffer {}, outputBuffer {};

        std::vector<Timer> timers;
        clap_id nextTimerId = 1;
        int timerRuns = 0, latencyChanges = 0;
        bool restartRequested = false, callbackRequested = false, flushRequested = false;
        std::optional<std::pair<uint32_t, uint32_t>> resizeRequest;
    };
}
