// Gives the precompiled-header targets of the tests a source to build.
