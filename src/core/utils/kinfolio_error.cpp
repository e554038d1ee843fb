#include "utils/kinfolio_error.h"

#include <QException>

QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException& e) {
        // QtConcurrent wraps anything that is not a QException; the original is inside.
        if (e.exception())
            return errorText(e.exception());
        return QStringLiteral("Unknown error");
    } catch (const KinfolioError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
