/*
 * Draws the version badge and keeps it in step with the shared update check. The timer callback
 * copies the check's strings into the component, and hit testing, painting and clicking work from
 * those copies. An empty latestVersion selects the plain running version, a non-empty one the
 * notice; a notice without an address is shown but opens nothing.
 */
#include "tessel/update/VersionTag.h"

#include "tessel/look/Look.h"

namespace tarven::tessel
{

    VersionTag::VersionTag (juce::Font tagFont, juce::Colour runningVersionColour, juce::Colour noticeColour)
        : dimColour (runningVersionColour),
          brightColour (noticeColour),
          font (tagFont)
    {
        startTimer (1000);
        // Polls at once, so that a result already known shows without waiting a second for the
        // first tick.
        timerCallback();
    }

    VersionTag::~VersionTag() = default;

    void VersionTag::followUpdateSetting()
    {
        updateCheck->followSetting();
        timerCallback();
    }

    void VersionTag::timerCallback()
    {
        const auto version = updateCheck->getLatestVersion();
        const auto address = updateCheck->getDownloadUrl();

        // An unchanged version needs no repaint. A withdrawn result passes this test: its empty
        // version brings back the running version and clears the tooltip.
        if (version == latestVersion)
            return;

        latestVersion = version;
        downloadUrl = address;

        setMouseCursor (canOpen() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        setTooltip (canOpen() ? noticeTooltip : "");
        repaint();
    }

    bool VersionTag::hitTest (int x, int)
    {
        if (latestVersion.isEmpty())
            return false;

        // With a component 200 wide and a notice 90 wide, x counts from 106 on; further left the
        // mouse goes to whatever lies behind.
        return (float) x >= (float) getWidth() - noticeWidth() - 4.0f;
    }

    void VersionTag::mouseEnter (const juce::MouseEvent&)
    {
        hovered = true;
        repaint();
    }

    void VersionTag::mouseExit (const juce::MouseEvent&)
    {
        hovered = false;
        repaint();
    }

    void VersionTag::mouseUp (const juce::MouseEvent& event)
    {
        if (event.mouseWasDraggedSinceMouseDown() || ! canOpen())
            return;

        // The owner can replace this function, even with an empty one, and calling an empty
        // std::function would throw.
        if (openInBrowser != nullptr)
            openInBrowser (downloadUrl);
    }

    void VersionTag::paint (juce::Graphics& g)
    {
        g.setFont (font);
        const auto area = getLocalBounds().toFloat();

        if (latestVersion.isEmpty())
        {
            g.setColour (dimColour);
            g.drawText ("v" + juce::String (UpdateCheck::runningVersion), area, juce::Justification::centredRight, true);
            return;
        }

        g.setColour (brightColour.withAlpha (hovered ? 1.0f : 0.8f));
        g.drawText (notice(), area, juce::Justification::centredRight, true);

        if (hovered)
        {
            const auto w = noticeWidth();
            // Places the line at the lower edge of the centred text: in an area 20 high with a
            // font 12 high, its top is at 10 + 6 = 16.
            g.fillRect (juce::Rectangle<float> (area.getWidth() - w, area.getHeight() * 0.5f + font.getHeight() * 0.5f, w, 0.8f));
        }
    }

    juce::String VersionTag::notice() const
    {
        return "v" + latestVersion + " available";
    }

    float VersionTag::noticeWidth() const
    {
        // The whole arrangement, the tracking after the last glyph included.
        return look::textWidth (notice(), font) + look::trackingStep (font);
    }

    bool VersionTag::canOpen() const
    {
        return latestVersion.isNotEmpty() && downloadUrl.isNotEmpty();
    }

}   // namespace tessel
