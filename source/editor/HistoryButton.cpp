/*
 * Draws an undo or redo arrow for an edit history and takes that step on a left press. Presses and
 * tooltips ask the history itself; available is a copy for the drawing, which refresh updates,
 * repainting when it changed. After a press the history moves first, then refresh runs, then
 * onStep, so a listener finds the button already up to date.
 */
#include "editor/HistoryButton.h"

#include "controls/TarvenColours.h"

namespace tarven::editor
{
    HistoryButton::HistoryButton (plugin::EditHistory& h, Direction d)
        : history (h), direction (d)
    {
        available = currentlyAvailable();
    }

    bool HistoryButton::currentlyAvailable() const
    {
        return direction == Direction::undo ? history.canUndo() : history.canRedo();
    }

    void HistoryButton::refresh()
    {
        if (const auto now = currentlyAvailable(); now != available)
        {
            available = now;
            repaint();
        }
    }

    void HistoryButton::mouseDown (const juce::MouseEvent& e)
    {
        if (! e.mods.isLeftButtonDown())
            return;

        // available is not consulted: a press on a greyed arrow also goes to the history and on to
        // onStep.
        if (direction == Direction::undo)
            history.undo();
        else
            history.redo();

        refresh();

        if (onStep != nullptr)
            onStep();
    }

    void HistoryButton::mouseEnter (const juce::MouseEvent&)
    {
        hovered = true;
        repaint();
    }

    void HistoryButton::mouseExit (const juce::MouseEvent&)
    {
        hovered = false;
        repaint();
    }

    juce::String HistoryButton::getTooltip()
    {
        const auto undo = direction == Direction::undo;
        const auto step = undo ? history.undoName() : history.redoName();
        const auto key = undo ? " (Ctrl+Z)" : " (Ctrl+Shift+Z)";

        // An empty name is read as there being no step.
        if (step.isEmpty())
            return undo ? "Nothing to undo" : "Nothing to redo";

        return (undo ? "Undo " : "Redo ") + step + key;
    }

    void HistoryButton::paint (juce::Graphics& g)
    {
        // An arc over the middle with its head at the left end, pointing down; redo is its mirror.
        const auto bounds = getLocalBounds().toFloat();
        const auto centre = bounds.getCentre().translated (0.0f, 1.5f);
        const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.27f;

        juce::Path arc;
        // Angles run clockwise from the top: from about -112 degrees, at the lower left, over the
        // top to 90 at the right. In a 20 x 20 button the radius is 5.4.
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, -juce::MathConstants<float>::pi * 0.62f, juce::MathConstants<float>::pi * 0.5f, true);

        const auto tip = juce::Point<float> (centre.x - radius * 0.83f, centre.y + radius * 0.55f);
        juce::Path head;
        head.addTriangle (tip.translated (-2.6f, -3.4f), tip.translated (2.9f, -2.2f), tip.translated (-0.4f, 2.6f));

        if (direction == Direction::redo)
        {
            // Flips about the arc's own centre, so the arrow stays in place: a point 5 pixels left
            // of it lands 5 to the right.
            const auto mirror = juce::AffineTransform::scale (-1.0f, 1.0f, centre.x, centre.y);
            arc.applyTransform (mirror);
            head.applyTransform (mirror);
        }

        // Greying wins over hovering, so an arrow without a step does not light up under the
        // pointer.
        const auto colour = ! available ? controls::colours::creamDim.withAlpha (0.35f)
                                        : (hovered ? controls::colours::creamWarm : controls::colours::cream.withAlpha (0.8f));
        g.setColour (colour);
        g.strokePath (arc, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.fillPath (head);
    }
}
