/*
 * Opens a link only after strict parsing has given a valid address with a host and a web scheme.
 */
#include "LinkAddress.h"

#include <QDesktopServices>
#include <QUrl>

bool CLinkAddress::Open() const
{
    if (m_strText.empty()) {
        return false;
    }
    const std::string& address = m_strTarget.empty() ? m_strText : m_strTarget;
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    // QUrl gives the scheme in lower case, so "HTTPS" matches too.
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}
