#pragma once
// The program's icons by resource id (131 ... 143), drawn as SVG under
// :/icons/<id>.svg. The same id always gives the same QIcon object, so a
// widget's icon can be compared with it.

#include <QIcon>

QIcon LoadResourceIcon(int id);
