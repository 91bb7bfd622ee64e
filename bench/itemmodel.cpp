// Reading TOP item replies and building the parameters of taobao.item.add: one on-sale page of
// 200 items, one item.get reply with 50 SKUs, and the item-add parameters for that item. For
// comparison with the reading alone, one whole GetShopItems call of a 200-item page over HTTPS
// on loopback against lumora-sandbox (signing, TLS connection, the sandbox's work, reading).
//
//   bench_itemmodel [--sandbox=PATH] [benchmark flags]
//
// The loopback benchmark starts its own sandbox (PATH, by default ../sandbox/lumora-sandbox
// beside the bench folder) in a scratch folder and stops it at the end; without a sandbox it
// is skipped.
#include "common/top/itemmodel.h"

#include <benchmark/benchmark.h>

#include <QByteArrayList>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <memory>

#include "common/http/winhttpsession.h"
#include "common/top/itemcalls.h"
#include "common/top/itemlist.h"
#include "sandboxchild.h"

namespace {

using lumora::TLumoraTaobaoItem;
using lumora::TTOPItem;

// A full page of taobao.items.onsale.get with the fields the shop lists ask for.
QString OnSalePage() {
  QString s = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?><items_onsale_get_response>"
      "<items list=\"true\">");
  for (int i = 0; i < 200; ++i)
    s += QStringLiteral(
             "<item><num_iid>%1</num_iid><outer_id>LMR%2</outer_id>"
             "<pic_url>http://img0%3.taobaocdn.com/bao/uploaded/i%3/620113/T1x%1.jpg</pic_url>"
             "<price>%4.50</price><title>夏季纯棉圆领T恤 第%2款 宽松百搭</title></item>")
             .arg(37165000000LL + i)
             .arg(100000 + i)
             .arg(1 + i % 4)
             .arg(10 + i % 90);
  s += QStringLiteral("</items><total_results>1234</total_results></items_onsale_get_response>");
  return s;
}

// taobao.item.get for an item of 5 colours x 10 sizes, with its pictures.
QString FiftySkuItem() {
  QString s = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item>"
      "<approve_status>onsale</approve_status><cid>50000671</cid><created>2014-03-02 10:11:12</created>"
      "<desc>&lt;p&gt;纯棉&amp;nbsp;圆领&lt;img "
      "src=&quot;http://img01.taobaocdn.com/imgextra/i1/1/T1d.jpg&quot;"
      "&gt;&lt;/p&gt;</desc><freight_payer>buyer</freight_payer><has_showcase>false</has_showcase>"
      "<item_imgs list=\"true\">");
  for (int i = 0; i < 5; ++i)
    s += QStringLiteral(
             "<item_img><id>%1</id><position>%1</position>"
             "<url>http://img01.taobaocdn.com/bao/uploaded/i1/620113/T1m%1.jpg</url></item_img>")
             .arg(i);
  s += QStringLiteral(
      "</item_imgs><item_weight>0.3</item_weight><location><city>杭州</city><state>浙江</state></location>"
      "<nick>小鹿服饰</nick><num>500</num><num_iid>37165012345</num_iid><outer_id>LM-T01</outer_id>"
      "<pic_url>http://img01.taobaocdn.com/bao/uploaded/i1/620113/T1m0.jpg</pic_url><price>99.00</price>"
      "<prop_imgs list=\"true\">");
  for (int c = 0; c < 5; ++c)
    s += QStringLiteral(
             "<prop_img><id>%1</id><position>%1</position><properties>1627207:%2</properties>"
             "<url>http://img01.taobaocdn.com/bao/uploaded/i1/620113/T1c%1.jpg</url></prop_img>")
             .arg(c)
             .arg(28340 + c);
  s += QStringLiteral(
      "</prop_imgs><property_alias>1627207:28340:经典黑</property_alias><props>20000:29534</props>"
      "<sell_point>纯棉透气</sell_point><skus list=\"true\">");
  for (int c = 0; c < 5; ++c)
    for (int z = 0; z < 10; ++z)
      s += QStringLiteral(
               "<sku><created>2014-03-02 10:11:20</created><modified>2014-03-05 08:00:01</modified>"
               "<outer_id>LM-T01-%1-%2</outer_id><price>%3.00</price>"
               "<properties>1627207:%4;20509:%5</properties>"
               "<properties_name>1627207:%4:颜色分类:颜色%1;20509:%5:尺码:码%2</properties_name>"
               "<quantity>10</quantity><sku_id>%6</sku_id><status>normal</status></sku>")
               .arg(c)
               .arg(z)
               .arg(99 + c)
               .arg(28340 + c)
               .arg(28310 + z)
               .arg(5500000 + c * 10 + z);
  s += QStringLiteral(
      "</skus><stuff_status>new</stuff_status><title>夏季纯棉圆领T恤</title><type>fixed</type>"
      "</item></item_get_response>");
  return s;
}

void BM_ReadOnSalePage200(benchmark::State& state) {
  const QString page = OnSalePage();
  for (auto _ : state) {
    QList<TLumoraTaobaoItem> list;
    int total = 0;
    benchmark::DoNotOptimize(lumora::ReadShopItemPage(page, list, total));
    if (list.size() != 200) state.SkipWithError("page not read");
  }
  state.SetItemsProcessed(state.iterations() * 200);
  state.SetBytesProcessed(state.iterations() * page.size() * qsizetype(sizeof(QChar)));
}
BENCHMARK(BM_ReadOnSalePage200);

void BM_ReadItem50Skus(benchmark::State& state) {
  const QString reply = FiftySkuItem();
  for (auto _ : state) {
    TTOPItem item;
    item.ReadFromXml(reply);
    if (item.Skus.size() != 50) state.SkipWithError("item not read");
    benchmark::DoNotOptimize(item);
  }
  state.SetBytesProcessed(state.iterations() * reply.size() * qsizetype(sizeof(QChar)));
}
BENCHMARK(BM_ReadItem50Skus);

void BM_BuildItemAddParams50Skus(benchmark::State& state) {
  TTOPItem item;
  item.ReadFromXml(FiftySkuItem());
  item.SetSkuQuantity(9999);
  for (qsizetype i = 0; i < item.Skus.size(); ++i)
    item.Skus[i].OuterId = "LMR100001-" + QByteArray::number(i);
  for (auto _ : state) {
    QByteArrayList names, values;
    item.BuildItemAddParams(names, values);
    benchmark::DoNotOptimize(values);
  }
}
BENCHMARK(BM_BuildItemAddParams50Skus);

// --- one call over loopback ----------------------------------------------------------------

using bench::TSandbox;

std::unique_ptr<TSandbox> g_sandbox;

void BM_GetShopItemsPage200Loopback(benchmark::State& state) {
  if (!g_sandbox) {
    g_sandbox = std::make_unique<TSandbox>();
    QString error;
    if (!g_sandbox->Start(&error)) {
      g_sandbox.reset();
      state.SkipWithError(qPrintable(error));
      return;
    }
  }
  for (auto _ : state) {
    QList<TLumoraTaobaoItem> list;
    int total = 0;
    lumora::TTOPError error;
    const bool ok = lumora::GetShopItems(g_sandbox->appKey, g_sandbox->secret, "6100a7c1e5b2demo0001", {},
                                         lumora::TShopItemsKind::OnSale, 1, list, total, nullptr, &error);
    if (!ok || list.size() != 200) {
      state.SkipWithError("page not read");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_GetShopItemsPage200Loopback)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The transport's share: a GET of a 64 x 64 picture (about 200 bytes) from the same listener
// through the same HTTP session, on the connection the thread keeps.
void BM_HttpsGetLoopback(benchmark::State& state) {
  if (!g_sandbox) {
    state.SkipWithError("runs after BM_GetShopItemsPage200Loopback");
    return;
  }
  const QString url = lumora::TOPGatewayURL().replace(
      QStringLiteral("/router/rest"), QStringLiteral("/imgextra/i1/2088001/T1demoTeeMain.png"));
  for (auto _ : state) {
    const QByteArray picture = lumora::TOPHttpSession()->GetBytes(url);
    if (!picture.startsWith("\x89PNG")) {
      state.SkipWithError("no picture");
      break;
    }
  }
}
BENCHMARK(BM_HttpsGetLoopback)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int result = bench::RunWithSandboxPath(argc, argv);
  g_sandbox.reset();
  return result;
}
