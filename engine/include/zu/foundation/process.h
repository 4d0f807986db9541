#pragma once

// Child processes of the engine's tools and the toolkit they come from. The toolkit folder and
// version are found once per process and published to children through zuTOOLKIT_DIR and
// zuTOOLKIT_VERSION.
class zuProcess {
public:
  // The toolkit folder ($zuTOOLKIT_DIR, else the parent of the PATH entry holding "zudo"), or null.
  static const char* toolkitDir();
  static bool hasToolkit() { return toolkitDir() != nullptr; }
  // $zuTOOLKIT_VERSION, else the value in the toolkit's "zutoolkit.version", or null.
  static const char* toolkitVersion();
};
