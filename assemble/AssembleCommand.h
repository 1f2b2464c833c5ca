#pragma once

// The assembly mode: "tessaly --assemble ..." assembles image files into a map
// without any display. Call from main() before any application object exists,
// with the whole command line (argv[1] being "--assemble"). Returns the exit
// status: 0 every image placed, 1 some refused (the map is still written), 2 a
// usage error, no image to start the map with, or a map that cannot be
// written.
int RunAssembleCommand(int argc, char** argv);
