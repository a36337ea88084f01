// Exported QZ_* functions of the older library.
