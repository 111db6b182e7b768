/*
 * Draws the preset strip and turns clicks on it into preset loads, saves, renames and deletions.
 * The processor owns the current preset name; refresh(), run by the timer and after most actions,
 * copies it here, works out the values that name stands for and compares them with the live
 * parameters to decide the edited mark. The arrows and the menu both work on the list from
 * choices(), and their picks end in load(). Save as and Rename go through beginNaming() and then
 * finishNaming() or cancelNaming(), with the text field's visibility as the only sign that naming
 * is under way. Menu ids are decoded against the list kept by the last menu(), so menu() has to
 * run before menuChosen() can load anything.
 */
#include "editor/PresetBar.h"

#include "controls/TarvenColours.h"
#include "plugin/FactoryPresets.h"
#include "plugin/TarvenHolmProcessor.h"
#include "tessel/look/Look.h"
#include "tessel/update/WebPage.h"

namespace tarven::editor
{
    namespace
    {
        using tessel::look::Weight;

        constexpr int arrowWidth = 20;
        constexpr int ticksPerSecond = 10;
        // Counted down in timer ticks: 4 seconds at 10 ticks each is 40 ticks.
        constexpr int messageSeconds = 4;

        juce::Font nameFont() { return tessel::look::font (11.0f, Weight::Regular, 0.02f); }

        /** The text, cut short with "..." where it would be wider than width. */
        juce::String fitted (const juce::String& text, const juce::Font& font, float width)
        {
            if (tessel::look::textWidth (text, font) <= width)
                return text;

            // Drops one character at a time from the end until the text and its dots fit. Spaces
            // before the cut go too, so "Warm Glue" cut after five characters gives "Warm..." and
            // not "Warm ...". If not even one character fits, the bare dots are returned, whatever
            // their width.
            for (auto length = text.length() - 1; length > 0; --length)
                if (const auto cut = text.substring (0, length).trimEnd() + "..."; tessel::look::textWidth (cut, font) <= width)
                    return cut;

            return "...";
        }
    }

    PresetBar::PresetBar (plugin::TarvenHolmProcessor& p, const presets::UserPresets& userPresets)
        : processor (p), files (userPresets)
    {
        setTooltip ("Presets: the arrows step through them, the name opens their menu");

        nameField.setFont (nameFont());
        nameField.setJustification (juce::Justification::centred);
        nameField.setInputRestrictions (presets::UserPresets::maxNameLength);
        nameField.setColour (juce::TextEditor::backgroundColourId, controls::colours::backgroundTop.darker (0.4f));
        nameField.setColour (juce::TextEditor::textColourId, controls::colours::creamWarm);
        nameField.setColour (juce::TextEditor::highlightColourId, controls::colours::tarven.withAlpha (0.4f));
        nameField.setColour (juce::TextEditor::outlineColourId, controls::colours::tarven.withAlpha (0.6f));
        nameField.setColour (juce::TextEditor::focusedOutlineColourId, controls::colours::tarven);
        nameField.setColour (juce::CaretComponent::caretColourId, controls::colours::tarven);
        nameField.setTextToShowWhenEmpty ("Name", controls::colours::creamDim);
        nameField.addListener (this);
        addChildComponent (nameField);

        // Resolves the name and values before the first tick, so the bar doesn't first show its
        // initial "Default" for a processor that already has a preset.
        refresh();
        startTimerHz (ticksPerSecond);
    }

    PresetBar::~PresetBar()
    {
        stopTimer();
        nameField.removeListener (this);
    }

    //==============================================================================
    juce::Rectangle<int> PresetBar::previousArea() const { return getLocalBounds().removeFromLeft (arrowWidth); }
    juce::Rectangle<int> PresetBar::nextArea() const { return getLocalBounds().removeFromRight (arrowWidth); }
    juce::Rectangle<int> PresetBar::nameArea() const { return getLocalBounds().reduced (arrowWidth, 0); }

    void PresetBar::resized()
    {
        nameField.setBounds (nameArea().reduced (0, 2));
    }

    void PresetBar::paint (juce::Graphics& g)
    {
        // Inset by half a pixel so that the one-pixel outline, which is stroked centred on its
        // path, covers whole pixels and stays inside the bounds.
        const auto bounds = getLocalBounds().toFloat().reduced (0.5f);
        g.setColour (juce::Colour (0x14ffffff));
        g.fillRoundedRectangle (bounds, 4.0f);
        g.setColour (controls::colours::tarven.withAlpha ((juce::uint8) 0x40));
        g.drawRoundedRectangle (bounds, 4.0f, 1.0f);

        // The arrows: small triangles pointing out of the bar.
        const auto arrow = [&g] (juce::Rectangle<int> area, bool left) {
            const auto c = area.toFloat().getCentre();
            const auto dx = left ? -3.0f : 3.0f;
            juce::Path path;
            path.addTriangle (c.x + dx, c.y, c.x - dx, c.y - 4.0f, c.x - dx, c.y + 4.0f);
            g.setColour (controls::colours::creamDim);
            g.fillPath (path);
        };

        arrow (previousArea(), true);
        arrow (nextArea(), false);

        // The visible text field covers this area, so neither the name nor a message is drawn
        // under it.
        if (isNaming())
            return;

        const auto font = nameFont();
        const auto area = nameArea().toFloat();
        const auto baseline = area.getCentreY() + 4.0f;

        if (message.isNotEmpty())
        {
            g.setColour (controls::colours::sizzle);
            tessel::look::drawTextAt (g, fitted (message, font, area.getWidth() - 4.0f), font, area.getCentreX(), baseline, juce::Justification::centred);
            return;
        }

        // The dot of an edited preset sits after the name, the two centred together.
        constexpr float dotGap = 5.0f, dotSize = 4.0f;
        // The dot's room is taken off before the text is cut. In a bar 200 wide the name area is
        // 160: an unedited name gets 156 pixels, an edited one 147.
        const auto shown = fitted (name, font, area.getWidth() - 4.0f - (edited ? dotGap + dotSize : 0.0f));
        const auto width = tessel::look::textWidth (shown, font) + (edited ? dotGap + dotSize : 0.0f);
        const auto left = area.getCentreX() - width * 0.5f;

        g.setColour (controls::colours::cream);
        tessel::look::drawTextAt (g, shown, font, left, baseline, juce::Justification::left);

        if (edited)
        {
            g.setColour (controls::colours::tarven);
            // The width already includes gap and dot, so the dot ends where the centred group
            // ends. For text 60 wide the group is 69, and the dot starts at 65, five pixels after
            // the text.
            g.fillEllipse (left + width - dotSize, baseline - 4.0f - dotSize * 0.5f, dotSize, dotSize);
        }
    }

    void PresetBar::mouseDown (const juce::MouseEvent& e)
    {
        if (isNaming() || ! e.mods.isLeftButtonDown())
            return;

        const auto at = e.getPosition();

        if (previousArea().contains (at))
            step (-1);
        else if (nextArea().contains (at))
            step (1);
        else
            menu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                  [bar = juce::Component::SafePointer<PresetBar> (this)] (int chosen) {
                                      // The menu is asynchronous and the bar may be deleted while
                                      // it is open; the safe pointer is then null and the choice
                                      // is dropped.
                                      if (auto* b = bar.getComponent())
                                          b->menuChosen (chosen);
                                  });
    }

    //==============================================================================
    std::vector<PresetBar::Choice> PresetBar::choices() const
    {
        // Factory entries must stay first and in table order: menu() and menuChosen() turn
        // positions in this list into item ids and back.
        std::vector<Choice> all;

        for (const auto& preset : plugin::presets::table)
            all.push_back ({ preset.name, false, {}, presets::valuesOf (preset) });

        for (const auto& entry : files.list())
            all.push_back ({ entry.name, true, entry.fault, entry.values });

        return all;
    }

    void PresetBar::step (int direction)
    {
        // Damaged user files are left out here, so an arrow passes over them instead of stopping
        // at an error message.
        std::vector<Choice> loadable;

        for (auto& choice : choices())
            if (choice.fault.isEmpty())
                loadable.push_back (std::move (choice));

        if (loadable.empty())
            return;

        const auto count = (int) loadable.size();
        auto at = -1;

        // An empty preset name matches nothing and leaves the position at -1. There is no early
        // exit, so if two entries share the name the later one counts.
        for (int i = 0; i < count && presetName.isNotEmpty(); ++i)
            if (loadable[(size_t) i].name == presetName)
                at = i;

        // The remainder of a negative number is negative in C++, hence the added count. With 5
        // presets, stepping back from 0 gives -1, then 4; stepping on from 4 gives 5, then 0.
        const auto next = at < 0 ? (direction > 0 ? 0 : count - 1) : ((at + direction) % count + count) % count;
        load (loadable[(size_t) next]);
    }

    void PresetBar::load (const Choice& choice)
    {
        if (choice.fault.isNotEmpty())
        {
            showMessage (choice.fault);
            return;
        }

        // Values and name change inside the same history step, so they belong to one "Load" entry.
        processor.history.perform ("Load " + choice.name, [&] {
            presets::apply (choice.values, processor);
            processor.setPresetName (choice.name);
        });
        // Has to come before the reference is set below: on seeing a new name, refresh() fills the
        // reference from the preset itself and would overwrite it.
        refresh();

        // The values as the parameters took them, which refresh() compares with from now on.
        reference = presets::valuesOf (processor);
        referenceKnown = true;
        edited = false;
        repaint();
    }

    juce::PopupMenu PresetBar::menu()
    {
        // Kept because the files may change while the menu is open; the chosen id must still mean
        // the entry that was shown.
        lastChoices = choices();

        juce::PopupMenu m;
        m.addSectionHeader ("Factory");
        auto users = 0;

        for (size_t i = 0; i < lastChoices.size(); ++i)
        {
            const auto& choice = lastChoices[i];
            const auto ticked = choice.name == presetName;

            if (choice.user && users == 0)
                m.addSectionHeader ("Yours");

            // Factory entries lead the list, so the list position is also the factory index. User
            // entries count separately, and a damaged one uses up a number too, which keeps the
            // later ids in line with the list.
            if (! choice.user)
                m.addItem (factoryItems + (int) i, choice.name, true, ticked);
            else if (choice.fault.isEmpty())
                m.addItem (userItems + users++, choice.name, true, ticked);
            else
                m.addItem (userItems + users++, choice.name + "  (cannot be loaded: " + choice.fault + ")", false, false);
        }

        m.addSeparator();
        m.addItem (saveAsItem, juce::String::fromUTF8 ("Save as…"));
        m.addItem (renameItem, juce::String::fromUTF8 ("Rename…"), currentIsUser());

        // Deleting asks once more, in a menu of its own.
        juce::PopupMenu confirm;
        confirm.addItem (deleteItem, "Delete \"" + presetName + "\" for good");
        m.addSubMenu ("Delete", confirm, currentIsUser());

        m.addItem (openFolderItem, "Open folder");
        return m;
    }

    void PresetBar::menuChosen (int itemId)
    {
        const auto factoryCount = (int) std::size (plugin::presets::table);

        if (itemId >= factoryItems && itemId < factoryItems + factoryCount && itemId - factoryItems < (int) lastChoices.size())
        {
            load (lastChoices[(size_t) (itemId - factoryItems)]);
        }
        else if (itemId >= userItems && itemId < saveAsItem)
        {
            // User entries follow the factory ones in the list. With 6 factory presets, id 1002 is
            // user entry 2, at list position 8.
            const auto index = (size_t) (factoryCount + itemId - userItems);

            if (index < lastChoices.size())
                load (lastChoices[index]);
        }
        else if (itemId == saveAsItem || itemId == renameItem)
        {
            beginNaming (itemId == renameItem);
        }
        else if (itemId == deleteItem && currentIsUser())
        {
            // Deleting leaves the parameters alone. With the name cleared, refresh() compares them
            // with the defaults, so the bar shows "Default", marked as edited if they differ.
            if (const auto result = files.remove (presetName); result.failed())
                showMessage (result.getErrorMessage());
            else
                processor.setPresetName ({});

            refresh();
        }
        else if (itemId == openFolderItem)
        {
            // Made first, so that there is something to show.
            files.getFolder().createDirectory();

            if (! tessel::openFolder (files.getFolder()))
                showMessage ("cannot open " + files.getFolder().getFullPathName());
        }
    }

    //==============================================================================
    void PresetBar::beginNaming (bool rename)
    {
        renaming = rename;
        nameField.setText (presetName, false);
        nameField.selectAll();
        nameField.setVisible (true);
        message.clear();

        // JUCE expects a component to be on screen when it asks for the keyboard focus.
        if (isShowing())
            nameField.grabKeyboardFocus();

        repaint();
    }

    void PresetBar::finishNaming (const juce::String& typed)
    {
        const auto newName = typed.trim();
        // Ends naming first, because paint() shows no message while the field is visible, and the
        // refusals below need theirs seen.
        nameField.setVisible (false);
        repaint();

        // A name may be taken again only by the preset that has it: saving over it is saving it.
        for (const auto& choice : choices())
            if (choice.user && choice.name.equalsIgnoreCase (newName) && ! (choice.name == presetName && ! renaming))
                return showMessage ("\"" + choice.name + "\" is taken");

        const auto result = renaming ? files.rename (presetName, newName) : files.save (newName, presets::valuesOf (processor));

        // Keeps only what follows the last ": ", so "a: b: reason" is shown as "reason"; text
        // without a colon is shown whole.
        if (result.failed())
            return showMessage (result.getErrorMessage().fromLastOccurrenceOf (": ", false, false));

        processor.setPresetName (newName);
        // Saving over the current preset leaves the name unchanged, so refresh() would not renew
        // the reference. It is set here to clear the edited mark.
        reference = presets::valuesOf (processor);
        referenceKnown = true;

        // Renamed, the preset still holds what it held: the values may still differ from it.
        if (renaming)
            if (juce::String whyNot; const auto values = presets::UserPresets::read (files.fileFor (newName), whyNot))
                reference = *values;

        refresh();
    }

    void PresetBar::cancelNaming()
    {
        nameField.setVisible (false);
        repaint();
    }

    void PresetBar::textEditorReturnKeyPressed (juce::TextEditor&) { finishNaming (nameField.getText()); }
    void PresetBar::textEditorEscapeKeyPressed (juce::TextEditor&) { cancelNaming(); }
    // Clicking elsewhere counts as Escape: the typed name is discarded.
    void PresetBar::textEditorFocusLost (juce::TextEditor&) { cancelNaming(); }

    //==============================================================================
    bool PresetBar::currentIsUser() const
    {
        // Factory names win over files of the same name, as in refresh(), so Rename and Delete
        // stay disabled for them. The file is looked up each time because it can vanish while its
        // name is current.
        return presetName.isNotEmpty() && plugin::presets::find (presetName) == nullptr && files.fileFor (presetName).existsAsFile();
    }

    void PresetBar::showMessage (const juce::String& text)
    {
        message = text;
        // A new message restarts the full countdown, even if an older one was still showing.
        messageTicks = messageSeconds * ticksPerSecond;
        repaint();
    }

    void PresetBar::refresh()
    {
        // A new name (a state restored, another instance's save) brings the values it stands for.
        if (const auto current = processor.getPresetName(); current != presetName || ! resolved)
        {
            presetName = current;
            resolved = true;
            name = presetName.isEmpty() ? juce::String ("Default") : presetName;
            referenceKnown = true;

            if (presetName.isEmpty())
                reference = presets::valuesOf (plugin::presets::Preset {});
            else if (const auto* factory = plugin::presets::find (presetName))
                reference = presets::valuesOf (*factory);
            else if (juce::String whyNot; const auto values = presets::UserPresets::read (files.fileFor (presetName), whyNot))
                reference = *values;
            else
                referenceKnown = false;   // its file is gone or damaged: shown as edited

            repaint();
        }

        // With no known reference the preset always counts as edited. Repainting only on a change
        // keeps idle ticks from redrawing the bar.
        if (const auto nowEdited = ! referenceKnown || ! presets::sameValues (reference, presets::valuesOf (processor)); nowEdited != edited)
        {
            edited = nowEdited;
            repaint();
        }
    }

    void PresetBar::timerCallback()
    {
        refresh();

        // Zero means no countdown is running, so the message is cleared once, on the tick that
        // goes from 1 to 0.
        if (messageTicks > 0 && --messageTicks == 0)
        {
            message.clear();
            repaint();
        }
    }
}
