#pragma once

#include "cli/CommandLine.h"
#include "cli/FileRender.h"
#include "cli/batch/BatchShard.h"

namespace tarven::cli
{
    /** render IN... --out-dir DIR: every input into DIR under its own name, on worker threads,
        once the whole batch is checked (BatchPlan). One line per finished file, and a total. */
    struct BatchRender
    {
        /** The batch's exit code: 0 when every file of this shard was rendered, 1 when any
            failed, 128 + the signal when a stop signal ended it. configured is the processor whose
            state --save-state writes once the files are done. */
        static int run (const CommandLine& line, const FileRender::Settings& settings, int jobs, const BatchShard& shard,
                        plugin::TarvenHolmProcessor& configured);
    };
}
