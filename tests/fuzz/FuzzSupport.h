#pragma once

#include "HwProcessor.h"
#include "HwXmlGuard.h"
#include "Unit.h"

#include <cstdio>
#include <cstdlib>

namespace tallowfen::fuzz
{

/** One processor of the real unit for the whole run, with a message manager, made on first use
    and deliberately never destroyed (the process ends with the fuzzer). */
inline hw::Processor& processor()
{
    static hw::Processor* p = []
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        return new hw::Processor (kestrine::makeUnit());
    }();
    return *p;
}

/** Depth of an element tree, measured without recursion. Text and CDATA, which the parser keeps
    as text elements inside their parent, add no depth. */
inline int depthOf (const juce::XmlElement& root)
{
    int deepest = 0;
    juce::Array<std::pair<const juce::XmlElement*, int>> open { { &root, 1 } };

    while (! open.isEmpty())
    {
        const auto [element, depth] = open.removeAndReturn (open.size() - 1);
        deepest = juce::jmax (deepest, depth);

        for (auto* child : element->getChildIterator())
            if (! child->isTextElement())
                open.add ({ child, depth + 1 });
    }

    return deepest;
}

/** Whatever the guard lets through must parse to a tree no deeper than its limit. */
inline void expectGuardHolds (const std::unique_ptr<juce::XmlElement>& parsed)
{
    if (parsed != nullptr && depthOf (*parsed) > hw::XmlGuard::defaultMaxDepth)
    {
        std::fprintf (stderr, "XmlGuard let a tree of depth %d through\n", depthOf (*parsed));
        std::abort();
    }
}

} // namespace tallowfen::fuzz
