#include "cli/batch/BatchRender.h"

#include "cli/Commands.h"
#include "cli/batch/BatchPlan.h"
#include "cli/batch/LinePrinter.h"
#include "cli/process/StopSignals.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <system_error>
#include <thread>

namespace tarven::cli
{
    namespace
    {
        constexpr auto notUtf8 = "its name is not UTF-8, so this tool cannot open it (rename it to render it)";

        juce::String shown (const juce::File& file) { return LinePrinter::shown (file); }

        juce::String files (int count) { return juce::String (count) + (count == 1 ? " file" : " files"); }

        struct Counts
        {
            int rendered = 0, failed = 0;
        };

        /** Everything checked, nothing written: not DIR, nor the state. A name that cannot be
            opened fails the dry run as it would fail the real one. (A failed write to standard
            output is reported as the tool ends.) */
        int dryRun (const BatchPlan& plan, LinePrinter& print)
        {
            auto failed = false;

            for (auto i : plan.mine)
            {
                if (const auto& undecodable = plan.batch[(size_t) i].undecodable; undecodable.isNotEmpty())
                {
                    failed = true;
                    print.errorAbout (undecodable, notUtf8);
                }
                else
                {
                    print.out ("would render " + shown (plan.inputs[i]) + " -> " + shown (plan.outputs[i]));
                }
            }

            return failed ? 1 : 0;
        }

        /** The batch loop: this shard's files taken in turn by up to jobs worker threads (or this
            one, if no thread can be started), each rendered whole or not at all, until all are
            done or a stop signal comes. */
        Counts renderOnWorkers (const BatchPlan& plan, const FileRender::Settings& settings, int jobs, LinePrinter& print)
        {
            std::atomic<int> next { 0 }, rendered { 0 }, failed { 0 };
            const auto& mine = plan.mine;

            const auto work = [&] {
                for (auto n = next++; n < (int) mine.size() && StopSignals::received() == 0; n = next++)
                {
                    const auto i = mine[(size_t) n];
                    const auto& in = plan.inputs.getReference (i);
                    const auto& out = plan.outputs.getReference (i);
                    const auto warn = [&] (const juce::String& text) { print.error (shown (in) + ": " + text); };
                    double seconds = 0.0;

                    if (const auto& undecodable = plan.batch[(size_t) i].undecodable; undecodable.isNotEmpty())
                    {
                        ++failed;
                        print.errorAbout (undecodable, notUtf8);
                    }
                    else if (auto result = FileRender::render (in, out, settings, false, warn, seconds); result.wasOk())
                    {
                        ++rendered;
                        print.out ("rendered " + shown (in) + " -> " + shown (out) + " (" + juce::String (seconds, 1) + " s of audio)");
                    }
                    else if (StopSignals::received() == 0)
                    {
                        ++failed;
                        print.error (shown (in) + ": " + result.getErrorMessage());
                    }
                }
            };

            std::vector<std::thread> workers;

            try
            {
                for (int i = 0; i < std::min (jobs, (int) mine.size()); ++i)
                    workers.emplace_back (work);
            }
            catch (const std::system_error&)
            {
                // Fewer threads than asked for (a process limit): those there are share the files.
            }

            if (workers.empty())
                work();

            for (auto& worker : workers)
                worker.join();

            return { rendered.load(), failed.load() };
        }

        /** The batch's last lines and its exit code: why it stopped, or the total; then the state. */
        int finish (const BatchPlan& plan, Counts counts, LinePrinter& print, plugin::TarvenHolmProcessor& configured)
        {
            if (StopSignals::received() != 0)
            {
                print.error (juce::String ("stopped by ") + StopSignals::name() + ": " + juce::String (counts.rendered) + " of "
                                 + files ((int) plan.mine.size()) + " rendered, the unfinished ones not written",
                             true);
                return StopSignals::exitCode();
            }

            // The same shape every time, for a scheduler to read: skipped are the other shards' files.
            print.out (files (counts.rendered) + " rendered, " + juce::String (counts.failed) + " failed, "
                       + juce::String (plan.inputs.size() - (int) plan.mine.size()) + " skipped");

            if (plan.stateOut != juce::File())
                if (auto result = ParameterFlags::saveState (plan.stateOut, configured); result.failed())
                {
                    print.error (result.getErrorMessage());
                    return StopSignals::received() != 0 ? StopSignals::exitCode() : 1;
                }

            return counts.failed > 0 ? 1 : 0;
        }
    }

    int BatchRender::run (const CommandLine& line, const FileRender::Settings& settings, int jobs, const BatchShard& shard,
                          plugin::TarvenHolmProcessor& configured)
    {
        BatchPlan plan;

        if (auto result = plan.make (line, settings, shard); result.failed())
            return Commands::fail ("render: " + result.getErrorMessage());

        LinePrinter print;

        if (line.has ("dry-run"))
            return dryRun (plan, print);

        if (! plan.outDir.isDirectory())
            if (auto result = BatchShard::createFolder (plan.outDir); result.failed())
                return Commands::fail ("render: cannot create --out-dir " + plan.outDir.getFullPathName() + ": " + result.getErrorMessage());

        // From here on Ctrl-C, kill and a closed terminal stop every worker at its next block:
        // their temporary files go, the files finished before stay.
        StopSignals::catchThem();

        // A reader that goes away ("| head -1") must not kill the workers in the middle of
        // their files: a line that cannot be printed is lost, the files are not.
        std::signal (SIGPIPE, SIG_IGN);

        const auto counts = renderOnWorkers (plan, settings, jobs, print);
        return finish (plan, counts, print, configured);
    }
}
