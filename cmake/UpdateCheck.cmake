# The update check's build settings.

set (TESSEL_UPDATE_DEFAULT_URL "https://files.quellbrook.audio/tessel/versions.json"
     CACHE STRING "Address of the update document (versions.json) the update check fetches")

# What the update check asks for and compares with: the address, the document's key for this
# product and the running version. Only the update check needs them; a definition on the whole
# target would recompile JUCE.
set_source_files_properties (source/tessel/update/UpdateCheck.cpp PROPERTIES COMPILE_DEFINITIONS
    "TESSEL_UPDATE_DEFAULT_URL=\"${TESSEL_UPDATE_DEFAULT_URL}\";TESSEL_PRODUCT_KEY=\"${TARVEN_PLUGIN_NAME}\";TESSEL_RUNNING_VERSION=\"${PROJECT_VERSION}\"")
