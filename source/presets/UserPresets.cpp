/*
 * Keeps presets as text files in one folder, each holding the plug-in's state document without its
 * binary header. Saving gives the values to a temporary processor and stores the text of its
 * state; reading puts the header back and lets another temporary processor restore it, so the file
 * format is the processor's own. Looking a preset up goes through the listing, which reads the
 * folder afresh at each call, since the object holds just the folder's path. Values travel as
 * arrays whose index is the parameter's row in the table.
 */
#include "presets/UserPresets.h"

#include "presets/PresetFiles.h"
#include "tessel/settings/SettingsFile.h"
#include "tessel/settings/SettingsFolder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tarven::presets
{
    namespace params = plugin::params;

    Values valuesOf (const plugin::presets::Preset& preset)
    {
        Values values {};

        for (int i = 0; i < params::count; ++i)
            values[(size_t) i] = plugin::presets::valueOf (preset, params::table[i].id);

        return values;
    }

    // Each value is loaded on its own, so a set taken while parameters move may mix older and
    // newer ones. Each table ID must name a parameter of the tree, as getRawParameterValue gives
    // null for an unknown one.
    Values valuesOf (const plugin::TarvenHolmProcessor& processor)
    {
        Values values {};

        for (int i = 0; i < params::count; ++i)
            values[(size_t) i] = processor.parameters.getRawParameterValue (params::table[i].id)->load();

        return values;
    }

    void apply (const Values& values, plugin::TarvenHolmProcessor& processor)
    {
        for (int i = 0; i < params::count; ++i)
            processor.setPlainValue (params::table[i].id, values[(size_t) i]);
    }

    bool sameValues (const Values& a, const Values& b)
    {
        // A plain value goes through the parameter's 0..1 form and back, and through the state's
        // text: equal to a few parts in a million of the range.
        for (int i = 0; i < params::count; ++i)
        {
            const auto& row = params::table[i];

            // The tolerance scales with the row's range: for 0 to 100 it is 0.001. Written as "not
            // within" rather than "beyond", the test also counts a NaN on either side as a
            // difference.
            if (! (std::abs (a[(size_t) i] - b[(size_t) i]) <= 1e-5f * (row.end - row.start)))
                return false;
        }

        return true;
    }

    //==============================================================================
    namespace
    {
        constexpr uint32_t stateMarker = 0x21324356;   // "VC2!", as the state blob starts

        /** The state blob the plug-in would be given for this text (copyXmlToBinary's form). */
        juce::MemoryBlock blobOf (const char* text, size_t length)
        {
            juce::MemoryOutputStream blob;
            // writeInt is little endian, which puts the marker's lowest byte, the "V", first.
            blob.writeInt ((int) stateMarker);
            // The length counts the closing zero: a text of 400 bytes writes 401 here and makes a
            // blob of 4 + 4 + 400 + 1 = 409 bytes. The cast to int holds because read lets in no
            // text over maxBytes.
            blob.writeInt ((int) length + 1);
            blob.write (text, length);
            blob.writeByte (0);
            return blob.getMemoryBlock();
        }

        /** What a name looks like in a message: on one line, quoted. */
        juce::String shown (const juce::String& name)
        {
            juce::String text;

            // The cut at 80 characters keeps a message short even when the name was refused for
            // its length.
            for (auto c : name.substring (0, 80))
                text += c < 0x20 || c == 0x7f ? (juce::juce_wchar) '?' : c;

            return text.quoted();
        }

        juce::String errnoText()
        {
            return juce::String::fromUTF8 (std::strerror (errno));
        }

        bool isThere (const juce::File& file)
        {
            struct stat info
            {};
            // lstat looks at a link itself, so one that points nowhere still counts as there. A
            // failure for another reason than a missing file also reads as not there.
            return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
        }
    }

    juce::File UserPresets::defaultFolder()
    {
        return tessel::dataHome().getChildFile (tessel::settingsFolderName).getChildFile ("Tarven Holm").getChildFile ("Presets");
    }

    UserPresets::UserPresets (const juce::File& folderToUse)
        : folder (folderToUse)
    {
    }

    juce::File UserPresets::fileFor (const juce::String& name) const
    {
        // The extension is added to the whole name, so dots within it survive: "Pad 1.5" is kept
        // in "Pad 1.5.tarvenpreset".
        return folder.getChildFile (name + extension);
    }

    std::optional<Values> UserPresets::read (const juce::File& file, juce::String& whyNot)
    {
        const auto bytes = tessel::readSettingsFile (file, maxBytes, &whyNot);

        if (! bytes.has_value())
        {
            // This goes by the wording of the reader's message, and the text repeats the limit by
            // hand: a change to maxBytes needs one here too.
            if (whyNot.startsWith ("larger"))
                whyNot = "larger than 64 KB";

            return std::nullopt;
        }

        // The blob's text ends at its first zero byte; a file goes on past it, so it is not one.
        const auto* text = static_cast<const char*> (bytes->getData());

        if (std::memchr (text, 0, bytes->getSize()) != nullptr)
        {
            whyNot = "a zero byte in the text";
            return std::nullopt;
        }

        // The very checks a host's state goes through, in a processor of its own: whatever is
        // refused leaves the real one alone, and what the file leaves out is at its default.
        plugin::TarvenHolmProcessor reader;
        const auto blob = blobOf (text, bytes->getSize());

        if (const auto result = reader.restoreState (blob.getData(), (int) blob.getSize()); result.failed())
        {
            whyNot = result.getErrorMessage();
            return std::nullopt;
        }

        return valuesOf (reader);
    }

    // The first test that fails gives the reason, so the order decides the wording: ".." is "not a
    // name" before the test for a leading dot can see it.
    juce::String UserPresets::nameFault (const juce::String& name)
    {
        if (name.isEmpty())
            return "no name";

        if (name == "." || name == "..")
            return "not a name";

        if (name.length() > maxNameLength)
            return "longer than " + juce::String (maxNameLength) + " characters";

        if (name != name.trim())
            return "blanks at the start or end";

        if (name.startsWithChar ('.'))
            return "starts with a dot";

        for (auto c : name)
        {
            if (c == '/' || c == '\\')
                return "a slash in the name";

            // The second range is DEL and the control characters up to 0x9f; an accented letter
            // such as é, 0xe9, passes.
            if (c < 0x20 || (c >= 0x7f && c < 0xa0))
                return "a control character in the name";
        }

        // The tool's --preset finds factory presets first.
        if (plugin::presets::find (name) != nullptr)
            return "a factory preset's name";

        return {};
    }

    std::vector<UserPresets::Entry> UserPresets::list() const
    {
        std::vector<Entry> entries;

        if (! folder.isDirectory())
            return entries;

        // Bounded both ways: by the presets kept and by everything else looked at on the way.
        int looked = 0;

        for (const auto& item : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        {
            // Skipped items count towards the 10,000 looked at, while just listed ones count
            // towards the 1,000 kept. The cut falls in the order the folder is walked, before the
            // sort.
            if (++looked > 10 * maxFiles || (int) entries.size() >= maxFiles)
                break;

            const auto file = item.getFile();
            const auto fileName = file.getFileName();

            // The extension must match in case too. A folder that carries it is not skipped here,
            // so it gets an entry like a file.
            if (item.isHidden() || fileName.startsWithChar ('.') || ! fileName.endsWith (extension))
                continue;

            Entry entry { fileName.dropLastCharacters ((int) std::strlen (extension)), file, {}, {} };

            // A file with a bad name is not opened. When either check fails, the values stay at
            // zero, which are not the defaults, so callers must ask usable() first.
            if (const auto fault = nameFault (entry.name); fault.isNotEmpty())
                entry.fault = "name: " + fault;
            else if (const auto values = read (file, entry.fault))
                entry.values = *values;

            entries.push_back (std::move (entry));
        }

        // Names that differ only in case tie in the first comparison; the second puts "Pad" before
        // "pad", so the order is the same at each call.
        std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) {
            const auto order = a.name.compareIgnoreCase (b.name);
            return order != 0 ? order < 0 : a.name < b.name;
        });

        return entries;
    }

    std::optional<UserPresets::Entry> UserPresets::find (const juce::String& nameOrSlug) const
    {
        const auto slugOf = [] (const juce::String& name) { return name.toLowerCase().replaceCharacter (' ', '-'); };

        // The closest match wins: the exact name, then the name in any case, then the slug.
        const auto closeness = [&] (const Entry& entry) {
            // Both sides are turned into slugs: asked for "warm pad", a preset "Warm Pad" scores 2
            // and one called "warm-pad" scores 1.
            return entry.name == nameOrSlug ? 3 : entry.name.equalsIgnoreCase (nameOrSlug) ? 2
                                              : slugOf (entry.name) == slugOf (nameOrSlug) ? 1
                                                                                           : 0;
        };

        std::optional<Entry> best;

        for (auto& entry : list())
            if (closeness (entry) > (best.has_value() ? closeness (*best) : 0))
                best = std::move (entry);

        if (best.has_value())
            return best;

        return std::nullopt;
    }

    juce::Result UserPresets::save (const juce::String& name, const Values& values) const
    {
        if (const auto fault = nameFault (name); fault.isNotEmpty())
            return juce::Result::fail ("cannot name a preset " + shown (name) + ": " + fault);

        // The document the plug-in saves for these values, without the binary header around it.
        plugin::TarvenHolmProcessor writer;
        apply (values, writer);
        juce::MemoryBlock blob;
        writer.getStateInformation (blob);

        // Undoes what blobOf adds: 8 bytes of marker and length are skipped and the closing zero
        // is dropped, so a blob of 409 bytes gives 400 of text. A zero left in would make read
        // refuse the file.
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
        const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        const auto file = fileFor (name);

        if (tessel::isInTheWay (file))
            return juce::Result::fail ("something that is not a preset is in the way: " + file.getFullPathName());

        if (! tessel::replaceFileWhole (file, bytes))
            return juce::Result::fail ("cannot write " + file.getFullPathName());

        return juce::Result::ok();
    }

    juce::Result UserPresets::rename (const juce::String& from, const juce::String& to) const
    {
        if (const auto fault = nameFault (to); fault.isNotEmpty())
            return juce::Result::fail ("cannot name a preset " + shown (to) + ": " + fault);

        // Only the new name has been checked, so a file listed with a fault in its name can still
        // be given a good one.
        const auto source = fileFor (from), target = fileFor (to);

        if (! source.existsAsFile())
            return juce::Result::fail ("no preset " + shown (from));

        // Needed because rename would silently replace an existing file. Giving a preset the name
        // it already has fails here as well.
        if (isThere (target))
            return juce::Result::fail ("there is a preset " + shown (to) + " already");

        if (std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return juce::Result::fail ("cannot rename " + shown (from) + ": " + errnoText());

        return juce::Result::ok();
    }

    juce::Result UserPresets::remove (const juce::String& name) const
    {
        const auto file = fileFor (name);
        struct stat info
        {};

        // A folder of that name is not a preset, and is left as it is.
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! (S_ISREG (info.st_mode) || S_ISLNK (info.st_mode)))
            return juce::Result::fail ("no preset " + shown (name));

        // For a link this removes the link and leaves the file it points to.
        if (::unlink (file.getFullPathName().toRawUTF8()) != 0)
            return juce::Result::fail ("cannot delete " + shown (name) + ": " + errnoText());

        return juce::Result::ok();
    }
}
