#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "tessel/update/UpdateCheck.h"
#include "tessel/update/WebPage.h"

namespace tarven::tessel
{

    /** The version badge: the running version, dim and transparent to the mouse; or, when the shared
    update check knows a newer release, a brighter "v<version> available" notice that underlines
    on hover and opens the downloads page when clicked.

    It never fetches anything itself: it polls the shared UpdateCheck once a second.
*/
    class VersionTag : public juce::Component,
                       public juce::SettableTooltipClient,
                       private juce::Timer
    {
    public:
        /** Joins (or creates) the shared update check, starts the 1 s poll and polls once. The owner
        gives the font and the colours of the running version and of the notice. */
        VersionTag (juce::Font tagFont, juce::Colour runningVersionColour, juce::Colour noticeColour);

        /** Releases the shared update check; the last tag of the process destroys it. */
        ~VersionTag() override;

        /** Has the shared update check follow UpdateCheckSetting at once (after the user changed it)
        and shows the result. */
        void followUpdateSetting();

        /** Copies the update check's strings; on a new version updates cursor, tooltip and picture. */
        void timerCallback() override;

        /** In the notice state, true on the strip from 4 pixels left of the notice to the right edge. */
        bool hitTest (int x, int y) override;

        /** Brightens and underlines the notice. */
        void mouseEnter (const juce::MouseEvent& event) override;

        /** Dims the notice again. */
        void mouseExit (const juce::MouseEvent& event) override;

        /** Opens the downloads page, unless the mouse was dragged or there is no address. */
        void mouseUp (const juce::MouseEvent& event) override;

        /** Draws the running version or the notice, right-aligned and vertically centred. */
        void paint (juce::Graphics& g) override;

        /** Opens a downloads page; the default starts the desktop's browser without any shell. */
        std::function<void (const juce::String&)> openInBrowser = [] (const juce::String& page) { openWebPage (page); };

        /** The tooltip of a notice that can be clicked. */
        static constexpr const char* noticeTooltip = "A newer version is available. Click to open the downloads page.";

    private:
        juce::String notice() const;
        float noticeWidth() const;
        bool canOpen() const;

        juce::SharedResourcePointer<UpdateCheck> updateCheck;
        juce::Colour dimColour;
        juce::Colour brightColour;
        juce::Font font;
        juce::String latestVersion;
        juce::String downloadUrl;
        bool hovered = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionTag)
    };

}   // namespace tessel
