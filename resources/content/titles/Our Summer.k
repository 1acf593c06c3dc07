field look=(look (face (rgb 100. 62. 10.)) (edge (rgb 100. 100. 100.) size=2.)) string="Our Summer" horizontal=center vertical=center
