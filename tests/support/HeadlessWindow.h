#pragma once

// A window on no screen, for tests of the keyboard focus without a display.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarven::testing
{
    /** A top-level component on the desktop through a stand-in for the platform's window: the
        framework gives the keyboard focus only to a component that is showing, which needs a
        window. Keys reach the focused component as a real window delivers them (keyPress: the
        focused component, then its parents, and Tab moving the focus when nobody took it). Draws
        nothing on any screen; pictures come from the components as ever. */
    class HeadlessWindow : public juce::Component
    {
    public:
        HeadlessWindow() = default;

        /** Puts it on the desktop, visible, with this size. */
        void open (int width, int height)
        {
            setSize (width, height);
            setVisible (true);
            addToDesktop (0);
        }

        /** A key as the window delivers it; whether anything used it. */
        bool keyPress (const juce::KeyPress& key)
        {
            auto* peer = getPeer();
            return peer != nullptr && peer->handleKeyPress (key);
        }

    protected:
        juce::ComponentPeer* createNewPeer (int style, void*) override { return new Peer (*this, style); }

    private:
        struct Peer : juce::ComponentPeer
        {
            Peer (juce::Component& c, int windowStyle) : ComponentPeer (c, windowStyle), bounds (c.getBounds()) {}

            using ComponentPeer::globalToLocal;
            using ComponentPeer::localToGlobal;

            void* getNativeHandle() const override { return nullptr; }
            void setVisible (bool) override {}
            void setTitle (const juce::String&) override {}
            void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
            juce::Rectangle<int> getBounds() const override { return bounds; }
            juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
            juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
            void setMinimised (bool) override {}
            bool isMinimised() const override { return false; }
            void setFullScreen (bool) override {}
            bool isFullScreen() const override { return false; }
            void setIcon (const juce::Image&) override {}
            bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
            OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
            juce::BorderSize<int> getFrameSize() const override { return {}; }
            bool setAlwaysOnTop (bool) override { return false; }
            void toFront (bool) override {}
            void toBehind (juce::ComponentPeer*) override {}
            bool isFocused() const override { return true; }
            void grabFocus() override {}
            void repaint (const juce::Rectangle<int>&) override {}
            void performAnyPendingRepaintsNow() override {}
            void setAlpha (float) override {}
            juce::StringArray getAvailableRenderingEngines() override { return { "Software" }; }
            void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

            juce::Rectangle<int> bounds;
        };
    };
}
