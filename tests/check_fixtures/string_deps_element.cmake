# Planted for the DEPS check: the string folder's OBJECT library declared on
# the element tree above it, and without two of the folders it uses.
vqcmn_add_layer(string DEPS os element SOURCES
    string/string.cpp)
