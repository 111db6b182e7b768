#pragma once

#include <cstddef>

namespace tarven::tessel
{

    /** True when the bytes are exactly one standard JSON value (RFC 8259) in strict UTF-8, with
    containers nested at most maxDepth deep and numbers short enough to read without overflow.

    The framework's JSON parser recurses once per level of nesting and trusts its input to be
    valid UTF-8; text from outside goes through this check before the parser sees it.
*/
    bool isPlainJson (const char* data, size_t size, int maxDepth);

}   // namespace tessel
