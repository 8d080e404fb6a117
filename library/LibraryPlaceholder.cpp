// The library module grows with the management file; until then it only links.
namespace quazel_library_placeholder {}
