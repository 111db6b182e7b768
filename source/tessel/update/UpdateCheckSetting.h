#pragma once

#include <juce_core/juce_core.h>

/** Whether the update check may ask the network at all, for this user on this machine: the user's
    choice ("Check for updates" in a window's menu), unless an administrator has turned it off for
    everyone. Read from disk each time it is asked, so that a choice made in one window holds at
    once in every other instance and host. */
namespace tarven::tessel::UpdateCheckSetting
{
    enum class State
    {
        on,                  // the default
        offByUser,           // the user unticked "Check for updates"
        offByAdministrator   // the administrator's file or variable; the user's choice does not count
    };

    /** The administrator's switch first, then the user's choice. Anything refused (a file that is
        not a regular file, too large, not UTF-8 or not ours) reads as no say. */
    State read();

    /** Whether the check may run: read() is State::on. */
    bool isOn();

    /** Stores the user's choice, keeping anything else the file holds. False when it is not
        stored; something that is not a regular file in the file's place is left as it is. */
    bool save (bool checkForUpdates);

    /** The user's choice: "UpdateCheckChoice.settings" in settingsFolder(), of the whole maker (the
        check is the maker's, and the choice is of the network, not of one product). Its own file,
        not the check's: only the user writes it, so no instance's background write (the check's
        last attempt) can put an older choice back. */
    juce::File file();

    /** The administrator's files in the order they are read: "Quellbrook Audio/update-check" in each
        folder of $XDG_CONFIG_DIRS (absolute paths only, at most 16; /etc/xdg when there is none).
        One of them holding "off" turns the check off. Empty outside Linux. */
    juce::Array<juce::File> administratorFiles();

    /** The administrator's variable: TESSEL_UPDATE_CHECK=off turns the check off too. */
    inline constexpr const char* administratorVariable = "TESSEL_UPDATE_CHECK";
}
