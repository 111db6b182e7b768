#pragma once

namespace tarven::engine
{
    /** The parameter values one chunk is processed with, read once at its start. Made as it is,
        it holds zeros: no drive, Tube Triode, flat, all dry, 0 dB, auto gain off. The plug-in's
        defaults, and which parameter fills which field, are its parameter table's
        (params::engineDefaults() in plugin/Parameters.h). */
    struct EngineParameters
    {
        float drive = 0.0f;       // 0 .. 1
        float character = 0.0f;   // choice index, 0 Tube .. 3 Sizzle
        float tubeType = 0.0f;    // 1 = Pentode
        float tapeSpeed = 0.0f;   // 1 = 30 ips
        float tone = 0.0f;        // -1 dark .. +1 bright
        float mix = 0.0f;         // share of the shaped signal, 0 .. 1
        float outputDb = 0.0f;
        bool autoGain = false;   // match the output's loudness to the input's
    };
}
