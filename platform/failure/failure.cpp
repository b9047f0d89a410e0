/*
 * Stores the description, plus a UTF-8 copy that what() returns; the copy relies on description_
 * being declared before utf8_.
 */
#include "platform/failure/failure.h"

namespace kiwaro {

Failure::Failure(QString description, long code)
    : description_(std::move(description)), code_(code), utf8_(description_.toStdString()) {}

}  // namespace kiwaro
