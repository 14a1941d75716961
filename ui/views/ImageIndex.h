#pragma once
// The indexes of the window's shared image list, and the item roles through
// which the result models give an item's image index and its entry.

#include <Qt>

inline constexpr int IMG_COPY = 0;
inline constexpr int IMG_DELETE = 1;
inline constexpr int IMG_INFO = 2;
inline constexpr int IMG_FILE = 3;
inline constexpr int IMG_FOLDER = 4;
inline constexpr int IMG_WARNING = 5;
inline constexpr int IMG_ERROR = 6;
inline constexpr int IMG_NONE = -1;  // a list row without an image

// Qt::DecorationRole gives the icon of that index from the list the model
// was given; these give the numbers themselves.
inline constexpr int ROLE_ENTRY = Qt::UserRole;      // a tree item's index in its table
inline constexpr int ROLE_IMAGE = Qt::UserRole + 1;  // the item's image index
