// Compiled only to make a kind of target's precompiled header (cmake/Velkor.cmake).
