/*
 * Finds, checks and opens the Standalone's properties file. open reads the raw bytes and has
 * xmlFault judge them before the framework's parser loads the file; then removeDamagedEntries runs
 * a check on three entries of the loaded settings and drops those that fail. The checks share one
 * convention: they return the reason for refusal as text, and an empty string means there is none.
 * The reasons end up in Opened::ignored, so the caller gets settings and an account of what they
 * lack.
 */
#include "plugin/StandaloneSettings.h"

#include "plugin/StateXml.h"
#include "tessel/settings/SettingsFile.h"
#include "tessel/settings/SettingsFolder.h"
#include "tessel/text/Utf8.h"

#include <cmath>

namespace tarven::plugin::StandaloneSettings
{
    namespace
    {
        constexpr const char* name = "Tarven Holm";
        constexpr const char* suffix = ".settings";

        // A state blob as the plug-in saves it: an 8-byte header, the text and a zero.
        constexpr int maxStateBytes = StateLimits::textBytes + 9;

        // The framework's base 64 alphabet (MemoryBlock::toBase64Encoding), in its order.
        constexpr const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

        // The encoding is checked first, so that the XML scan gets text already known to be valid
        // UTF-8.
        juce::String xmlFault (const char* text, int length)
        {
            if (! tessel::isStrictUtf8 (text, length))
                return "not UTF-8";

            if (const auto fault = tessel::plainXmlFault (text, length, StateLimits::xml); fault != tessel::XmlFault::none)
                return fault == tessel::XmlFault::notPlain ? "not plain XML, or nested too deep" : "more elements or attributes than a settings file has";

            return {};
        }
    }

    juce::PropertiesFile::Options options()
    {
        // The framework's choices for a standalone app, but for the folder (file()).
        juce::PropertiesFile::Options options;
        options.applicationName = name;
        options.filenameSuffix = suffix;
        options.osxLibrarySubFolder = "Application Support";
        return options;
    }

    juce::File file()
    {
#if JUCE_LINUX || JUCE_BSD
        return tessel::configHome().getChildFile (juce::String (name) + suffix);
#else
        return options().getDefaultFile();
#endif
    }

    // The size has to be proven before the payload is measured against it. A text for 3 bytes is
    // "3.", then 4 characters.
    juce::String filterStateFault (const juce::String& text)
    {
        const auto dot = text.indexOfChar ('.');
        const auto size = text.substring (0, dot);

        // A missing dot gives -1 and a leading one 0, so both are refused here. Digits alone also
        // rule out a minus sign.
        if (dot < 1 || ! size.containsOnly ("0123456789"))
            return "its size is not a decimal number";

        // The digits are counted first: at most seven of them, 9999999 at the largest, fit an int,
        // so getIntValue cannot overflow.
        if (dot > 7 || size.getIntValue() > maxStateBytes)
            return "larger than a state can be";

        const auto bytes = size.getIntValue();

        const auto payload = text.substring (dot + 1);

        // Six bits to a character, rounded up: 4 bytes are 32 bits, and (32 + 5) / 6 gives 6
        // characters. A size of 0 asks for an empty payload.
        if (payload.length() != (int) (((juce::int64) bytes * 8 + 5) / 6))
            return "its length does not match its size";

        if (! payload.containsOnly (alphabet))
            return "not in base 64";

        return {};
    }

    juce::String audioSetupFault (const juce::String& text)
    {
        const auto utf8 = text.toUTF8();
        // sizeInBytes counts the closing zero, which is not part of the text.
        const auto length = (int) utf8.sizeInBytes() - 1;

        if (length > (int) maxFileBytes)
            return "larger than a settings file can be";

        if (const auto fault = xmlFault (utf8.getAddress(), length); fault.isNotEmpty())
            return fault;

        const auto xml = juce::parseXML (text);

        if (xml == nullptr || ! xml->hasTagName ("DEVICESETUP"))
            return "not a device setup";

        // An absent attribute is fine. The fallback of -1 lies outside the accepted range, and the
        // range is tested negated so that a NaN, which fails every comparison, is refused too.
        if (xml->hasAttribute ("audioDeviceRate"))
            if (const auto rate = readStateValue (xml->getStringAttribute ("audioDeviceRate"), -1.0); ! (rate > 0.0 && rate <= 1.0e6))
                return "not a sample rate";

        if (xml->hasAttribute ("audioDeviceBufferSize"))
            if (const auto samples = readStateValue (xml->getStringAttribute ("audioDeviceBufferSize"), -1.0); ! (samples >= 1.0 && samples <= 65536.0))
                return "not a buffer size";

        return {};
    }

    juce::StringArray removeDamagedEntries (juce::PropertySet& settings)
    {
        juce::StringArray ignored;

        // A key that is not there is no fault. The value goes to the check as stored, and a
        // non-empty answer both reports and removes the entry.
        const auto check = [&] (const char* key, auto fault) {
            if (! settings.containsKey (key))
                return;

            if (const auto why = fault (settings.getValue (key)); why.isNotEmpty())
            {
                ignored.add ("ignored the damaged setting \"" + juce::String (key) + "\": " + why);
                settings.removeValue (key);
            }
        };

        check ("filterState", filterStateFault);
        check ("audioSetup", audioSetupFault);
        check ("lastStateFile", [] (const juce::String& path) -> juce::String {
            return path.isEmpty() || juce::File::isAbsolutePath (path) ? juce::String() : "not an absolute path";
        });

        return ignored;
    }

    Opened open (const juce::File& file, const juce::PropertiesFile::Options& options)
    {
        Opened opened;

        try
        {
            juce::String whyNot;

            // exists follows a link and says no to one whose target is gone; the second test keeps
            // such a link from passing as a missing file.
            if (file.exists() || file.isSymbolicLink())
            {
                // With no text, whyNot stays as the reader left it; with text, the XML check's
                // answer replaces it. An empty file counts as sound.
                if (const auto text = tessel::readSettingsFile (file, maxFileBytes, &whyNot))
                    whyNot = text->isEmpty() ? juce::String() : xmlFault (static_cast<const char*> (text->getData()), (int) text->getSize());
            }

            if (whyNot.isEmpty())
            {
                opened.settings = std::make_unique<juce::PropertiesFile> (file, options);
            }
            else
            {
                const auto aside = file.getSiblingFile (file.getFileName() + ".damaged");
                // The order matters: the move is tried only after both paths have passed the test.
                const auto movedAside = ! tessel::isInTheWay (file) && ! tessel::isInTheWay (aside) && file.moveFileTo (aside);

                opened.ignored.add ("ignored the settings file " + file.getFullPathName() + ": " + whyNot
                                    + (movedAside ? ", kept as " + aside.getFileName() : ", settings are not kept this time"));
                // A properties file without a path cannot be saved, so the file that could not be
                // moved is not overwritten.
                opened.settings = std::make_unique<juce::PropertiesFile> (movedAside ? file : juce::File(), options);
            }

            opened.ignored.addArray (removeDamagedEntries (*opened.settings));
        }
        catch (const std::exception& e)
        {
            // Nothing above should throw; if the framework does, the app starts without settings.
            opened.ignored.add ("ignored the settings file " + file.getFullPathName() + ": " + e.what());
            // Replaces whatever settings were made before the throw; the lines gathered so far
            // stay.
            opened.settings = std::make_unique<juce::PropertiesFile> (juce::File(), options);
        }

        return opened;
    }
}
